// QeltTEM2D program entry.
#include <QApplication>
#ifdef QELT_HAVE_APP
#include "app/Program.h"
#else
#include <QMainWindow>
#endif

int main(int argc, char **argv)
{
#ifdef QELT_HAVE_APP
    // With the application layer built in, runProgram owns the whole startup and its exit code.
    return qelt::runProgram(argc, argv);
#else
    // Without it, only an empty titled window is shown.
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("QeltTEM2D"));
    w.resize(900, 600);
    w.show();
    return app.exec();
#endif
}
