#include "platform/SectionFile.h"

#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <string>

namespace qelt
{

namespace
{

// A section file's line is short; longer ones are not section files.
constexpr qint64 MaxSectionLine = 64 * 1024;

QString decodeLine(const QByteArray &raw)
{
    QByteArray line = raw;
    while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
        line.chop(1);
    return TextFile::Decode(line);
}

QString fileNameOf(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

bool ReadSectionFile(const QString &fileName, SectionFileCorners &sec, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    const QString first = decodeLine(f.readLine(MaxSectionLine));
    const QString second = decodeLine(f.readLine(MaxSectionLine));
    if (f.error() != QFileDevice::NoError)
        return fail(f.errorString());
    const std::string line2 = second.toLower().toStdString();
    const arofdoubleM v = TextToFloatArray(line2, 0);
    if (first.trimmed().isEmpty())
        return fail(QStringLiteral("line 1: no picture is named"));
    if (v.size() != 4)
        return fail(QStringLiteral("line 2: the picture's corners are not four numbers"));
    const double unit = line2.find("km") != std::string::npos ? 1000.0 : 1.0;
    for (const double c : v)
        if (!std::isfinite(c * unit))
            return fail(QStringLiteral("line 2: a corner of the picture is not a finite number"));
    sec.PicturePath = first.trimmed();
    sec.X1 = v[0] * unit;
    sec.Z1 = v[1] * unit;
    sec.X2 = v[2] * unit;
    sec.Z2 = v[3] * unit;
    return true;
}

QString FindPictureFile(const QString &path, const QStringList &folders)
{
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return path;
    const QString name = fileNameOf(path);
    if (name.isEmpty())
        return {};
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString candidate = QDir(folder).filePath(name);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QString FindSectionPicture(const QString &picturePath, const QString &sectionFileName)
{
    return FindPictureFile(picturePath, {QFileInfo(sectionFileName).absolutePath()});
}

} // namespace qelt
