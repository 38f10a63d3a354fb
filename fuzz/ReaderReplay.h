#pragma once
// One input through one of the program's file readers and what the program does with an
// accepted file next (model, mesh, picture). Shared by the fuzz targets and by the test that
// replays the regression corpus, so both check the same things. The readers that need no
// window are in FileReplay.h; this adds the rest.
#include "FileReplay.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace qelt::fuzz
{

// The readers, by the name of their corpus folder.
const std::vector<std::string> &ReaderNames();

// Runs bytes through the named reader and the steps after it. Needs a QApplication (the model
// section view is drawn); files go to scratchFolder.
ReplayResult ReplayReader(const std::string &reader, const QByteArray &bytes, const QString &scratchFolder);

// What the program writes for the named reader, as seed inputs.
std::vector<QByteArray> SeedInputs(const std::string &reader, const QString &scratchFolder);

} // namespace qelt::fuzz
