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
    QApplication::setApplicationDisplayName(QStringLiteral("QeltTEM2D"));

    TForm1 form;
    form.show();
    form.ShowSplash(2000);

    // A data file named on the command line (the desktop entry passes one) opens as if chosen
    // in the open dialog.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const QString file = args.at(1);
        QTimer::singleShot(0, &form, [&form, file] {
            form.OpenChosenFile(file);
            form.Inversion.AutoRangeOnFirstRun = true;
        });
    }
    return app.exec();
}

} // namespace qelt
