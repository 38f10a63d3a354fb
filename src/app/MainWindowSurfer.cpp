// The main window's exchange folder of "Direct drawing to surfer" (the command is SurferCommands).
#include "app/MainWindow.h"

#include <QFileInfo>

namespace qelt
{

QString MainWindow::SurferFolder() const
{
    // The program's folder is not writable here: the files go beside the settings file.
    return QFileInfo(settingsPath_).absolutePath() + QStringLiteral("/surfer/");
}

} // namespace qelt
