#pragma once
// Pictures that tests write for people to look at go under $QELT_FIGURE_DIR only; without the
// variable nothing is written, so a test run leaves no files behind.
#include <QDir>
#include <QString>

// The path of a figure in the figure folder (made when missing), or empty when none is given.
inline QString TestFigurePath(const QString &name)
{
    const QString dir = qEnvironmentVariable("QELT_FIGURE_DIR");
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// Saves a QImage or QPixmap as a figure; true when written or when no folder is given.
template <class Picture> bool SaveTestFigure(const Picture &picture, const QString &name)
{
    const QString path = TestFigurePath(name);
    return path.isEmpty() || picture.save(path);
}
