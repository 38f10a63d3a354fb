#pragma once
// "Direct drawing to surfer": the section's level, data, base map and script files written into
// an exchange folder, and the configured script runner started with the script.
#include "app/LineCommands.h"
#include "platform/ScriptRunner.h"

#include <QString>

namespace qelt
{

struct SurferRun {
    QString Folder;       // ends with "/"
    QString Runner;       // the script runner's path (empty: none configured)
    QString Title;        // the picture's title
    ProgramStarter Start; // empty: a detached process
};

// Writes "tmp.lvl", "tmp.dat", "tmp.bas" and "tmp.bln" into run.Folder and starts the runner with
// the script; without a runner a message says where the files are. Nothing without a model.
void DrawInSurfer(const LineCommandContext &context, const SurferRun &run);

} // namespace qelt
