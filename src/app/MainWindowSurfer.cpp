// "Direct drawing to surfer": the exchange files and the script, run by the configured runner.
#include "app/MainWindow.h"
#include "app/SurferDrawing.h"
#include "chart/Chart.h"
#include "modelsection/ModelSectionView.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>

namespace qelt
{

namespace
{
bool writeText(const QString &name, const std::string &text)
{
    return TextFile::Write(name, text);
}
} // namespace

QString TForm1::SurferFolder() const
{
    // The program's folder is not writable here: the files go beside the settings file.
    return QFileInfo(settingsPath_).absolutePath() + QStringLiteral("/surfer/");
}

void TForm1::Directdrawingtosurfer1Click()
{
    if (!section_->HasModel())
        return;
    const QString folder = SurferFolder();
    if (!SurferFolderUsable(folder)) {
        Ask().Tell(
            QStringLiteral("The folder %1 holds a quote or a line break; a Surfer script cannot name it.")
                .arg(folder));
        return;
    }
    QDir().mkpath(folder);
    const SurferLevels levels = SurferLevelsOf(*section_);
    const QString lvl = folder + QStringLiteral("tmp.lvl"), dat = folder + QStringLiteral("tmp.dat"),
                  bas = folder + QStringLiteral("tmp.bas"), bln = folder + QStringLiteral("tmp.bln");
    const int C = section_->LastColumn + 1, R = section_->LastRow + 1;
    const bool ok =
        writeText(lvl, SurferLevelFileText(levels)) &&
        writeText(dat, SurferDataText(*section_, section_->chart().leftAxis().scale.DisplayOffset)) &&
        writeText(bas, SurferScriptText(folder, 5 * C, 100 * R, dat, bln, lvl, 3, windowTitle(), levels)) &&
        writeText(bln, SurferBaseMapText(*section_, section_->chart().leftAxis().scale.DisplayOffset));
    if (!ok) {
        Ask().Tell(QStringLiteral("The Surfer files could not be written in ") + folder);
        return;
    }
    const RunnerStart r = StartScriptRunner(ScripterExePath, bas, StartProgram);
    if (r == RunnerStart::NoRunner)
        Ask().Tell(QStringLiteral("Surfer not found !\nThe level, data and script files were written to %1\n"
                                  "Set the script runner in the settings file ([common] \"spath\") to draw "
                                  "them directly.")
                       .arg(QDir::toNativeSeparators(folder)));
    else if (r == RunnerStart::Failed)
        Ask().Tell(QStringLiteral("The script runner %1 could not be started; the files are in %2")
                       .arg(ScripterExePath, QDir::toNativeSeparators(folder)));
}

} // namespace qelt
