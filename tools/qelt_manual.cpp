// qelt-manual: renders the manual (docs/manual.md) into the PDF the program's Help > "Manual"
// opens. Usage: qelt-manual docs/manual.md Qelttem2D_eng.pdf
#include "ManualPdf.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Runs during the build, where there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: qelt-manual manual.md manual.pdf\n");
        return 2;
    }
    QString why;
    if (!qelt::WriteManualPdf(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), &why)) {
        std::fprintf(stderr, "qelt-manual: %s\n", qPrintable(why));
        return 1;
    }
    return 0;
}
