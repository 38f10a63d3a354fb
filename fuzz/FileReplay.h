#pragma once
// The readers of the replay that need no window: the line's files (QtCore alone), replayed by
// the fuzz targets that link no window library and, through ReaderReplay.h, by the rest.
#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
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

// One reader and the steps after it: the input's bytes and a scratch folder for files.
using ReplayStep = std::function<ReplayResult(const QByteArray &, const QString &)>;

// The readers that need no window, by the name of their corpus folder.
const std::map<std::string, ReplayStep> &FileReplaySteps();

// Runs bytes through the named reader of FileReplaySteps (an exception out of it is a fault).
ReplayResult ReplayFileReader(const std::string &reader, const QByteArray &bytes,
                              const QString &scratchFolder);

// The step run as ReplayFileReader runs it: an exception out of it is a fault.
ReplayResult RunReplayStep(const ReplayStep &step, const QByteArray &bytes, const QString &scratchFolder);

// The bytes written to folder/name (the path returned), and a file's bytes (empty when unread).
QString WriteScratch(const QString &folder, const QString &name, const QByteArray &bytes);
QByteArray ReadScratch(const QString &path);

} // namespace qelt::fuzz
