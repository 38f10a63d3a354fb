#pragma once
// One input through one of the program's file readers and what the program does with an
// accepted file next (model, mesh, picture). Shared by the fuzz targets and by the test that
// replays the regression corpus, so both check the same things.
#include <QByteArray>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace qelt::fuzz
{

struct ReplayResult {
    bool accepted = false; // the reader took the input
    // Empty when the program kept its promises; else what went wrong (a cell that is not a
    // finite positive number, an exception out of a step that must not throw).
    std::string fault;
    // What the program tells the user when it refuses the input, where the replay knows it
    // (the project's: the reason of the reader that recognised the file).
    std::string reason;

    ReplayResult() = default;
    ReplayResult(bool isAccepted, std::string whatWentWrong, std::string refusal = {})
        : accepted(isAccepted), fault(std::move(whatWentWrong)), reason(std::move(refusal))
    {
    }
};

// The readers, by the name of their corpus folder.
const std::vector<std::string> &ReaderNames();

// Runs bytes through the named reader and the steps after it. Needs a QApplication (the model
// section view is drawn); files go to scratchFolder.
ReplayResult ReplayReader(const std::string &reader, const QByteArray &bytes, const QString &scratchFolder);

// What the program writes for the named reader, as seed inputs.
std::vector<QByteArray> SeedInputs(const std::string &reader, const QString &scratchFolder);

} // namespace qelt::fuzz
