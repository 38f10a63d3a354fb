#include "app/Program.h"

#include <QApplication>
#include <QMainWindow>

namespace qelt
{

int runProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("QeltTEM2D"));
    w.resize(900, 600);
    w.show();
    return app.exec();
}

} // namespace qelt
