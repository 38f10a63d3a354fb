/*
 * Writes the four exchange files that draw the model section as a filled contour map, then starts
 * the configured script runner on the script. The folder is checked and created first. The sixteen
 * levels are computed once and passed to both the level file and the script, so the two agree on
 * values and colours. The files are written in a fixed order, and the first failure stops the
 * rest. The runner's outcome is reported only when it is missing or fails to start.
 */
#include "app/SurferCommands.h"

#include "app/SurferDrawing.h"
#include "chart/Chart.h"
#include "linefiles/TextFile.h"
#include "modelsection/ModelSectionView.h"

#include <QDir>

namespace qelt
{

void DrawInSurfer(const LineCommandContext &context, const SurferRun &run)
{
    ModelSectionView &section = context.Section;
    Prompts &ask = context.Ask;
    if (!section.HasModel())
        return;
    const QString &folder = run.Folder;
    // The folder's path is spliced into quoted strings of the script, so a folder that cannot
    // appear there stops the command before any file is written.
    if (!SurferFolderUsable(folder)) {
        ask.Tell(
            QStringLiteral("The folder %1 holds a quote or a line break; a Surfer script cannot name it.")
                .arg(folder));
        return;
    }
    // Creates any missing parent folders too; a folder that already exists is left as it is.
    QDir().mkpath(folder);
    const SurferLevels levels = SurferLevelsOf(section);
    const QString lvl = folder + QStringLiteral("tmp.lvl"), dat = folder + QStringLiteral("tmp.dat"),
                  bas = folder + QStringLiteral("tmp.bas"), bln = folder + QStringLiteral("tmp.bln");
    // The grid is asked for 5 nodes per model column and 100 per row, so 10 columns and 20 rows
    // give a 50 by 2000 grid.
    const int C = section.LastColumn + 1, R = section.LastRow + 1;
    // The files in turn; the first that is not written is named with the reason.
    std::string why;
    QString failed;
    // Records the first name that fails and lets the writer fill in why, so one message can name
    // both.
    const auto writeText = [&](const QString &name, const std::string &text) {
        if (TextFile::Write(name, text, &why))
            return true;
        failed = name;
        return false;
    };
    // The && chain short-circuits: after a failed write, the later files are not attempted. The
    // script only names the other files by path, so its place in the order does not matter to its
    // content.
    const bool ok =
        writeText(lvl, SurferLevelFileText(levels)) &&
        writeText(dat, SurferDataText(section, section.chart().leftAxis().scale.DisplayOffset)) &&
        writeText(bas, SurferScriptText(folder, 5 * C, 100 * R, dat, bln, lvl, 3, run.Title, levels)) &&
        writeText(bln, SurferBaseMapText(section, section.chart().leftAxis().scale.DisplayOffset));
    if (!ok) {
        ReportSaveFailure(ask, failed, why);
        return;
    }
    // Any result other than the two checked ones gives no message.
    const RunnerStart r = StartScriptRunner(run.Runner, bas, run.Start);
    if (r == RunnerStart::NoRunner)
        ask.Tell(QStringLiteral("Surfer not found !\nThe level, data and script files were written to %1\n"
                                "Set the script runner in the settings file ([common] \"spath\") to draw "
                                "them directly.")
                     .arg(QDir::toNativeSeparators(folder)));
    else if (r == RunnerStart::Failed)
        ask.Tell(QStringLiteral("The script runner %1 could not be started; the files are in %2")
                     .arg(run.Runner, QDir::toNativeSeparators(folder)));
}

} // namespace qelt
