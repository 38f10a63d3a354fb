#include "app/Program.h"

#include "app/MainWindow.h"

#include <QApplication>
#include <QTimer>

namespace qelt
{

int runProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QeltTEM2D"));
    // No display name: Qt would append it to every window caption.

    MainWindow form;
    form.show();
    form.ShowSplash(2000);

    // A data file named on the command line (the desktop entry passes one) opens as if chosen
    // in the open dialog.
    const QStringList args = QApplication::arguments();
    QTimer::singleShot(0, &form, [&form, args] { form.Files().OpenCommandLineFile(args); });
    return app.exec();
}

} // namespace qelt
