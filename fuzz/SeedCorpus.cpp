// Writes the seed corpus of every reader (or of the named ones) from what the program itself
// writes: qelt-fuzz-seeds <folder> [reader...] makes <folder>/<reader>/seed-N.
#include "ReaderReplay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    // Set before the QApplication is made, so it starts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qelt-fuzz-seeds <folder> [reader...]\n");
        return 2;
    }
    // An empty list means every reader. A name that ReaderNames does not hold is skipped without a
    // message.
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    // The scratch folder and the files the seed writers put in it are removed when main returns.
    QTemporaryDir scratch;
    int written = 0;
    for (const std::string &reader : qelt::fuzz::ReaderNames()) {
        const QString name = QString::fromStdString(reader);
        if (!wanted.isEmpty() && !wanted.contains(name))
            continue;
        // The result of mkpath is not checked: if the folder is missing, the open below fails and
        // the seed is not counted.
        QDir(QString::fromLocal8Bit(argv[1])).mkpath(name);
        int n = 0;
        for (const QByteArray &seed : qelt::fuzz::SeedInputs(reader, scratch.path())) {
            QFile f(QString::fromLocal8Bit(argv[1]) + QLatin1Char('/') + name +
                    QStringLiteral("/seed-%1").arg(++n));
            // A seed counts only when all of its bytes are written. A short write still leaves the
            // partial file on disk.
            if (f.open(QIODevice::WriteOnly) && f.write(seed) == seed.size())
                ++written;
        }
    }
    std::printf("%d seed files written\n", written);
    // Status 1 when nothing was written, for example when none of the named readers exists.
    return written > 0 ? 0 : 1;
}
