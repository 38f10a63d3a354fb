#include "platform/SectionFile.h"

#include "core/FileWrite.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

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
    const QByteArray third = f.readLine(MaxSectionLine).trimmed();
    sec.PictureMark = 0;
    if (IsSectionMarkLine(third))
        sec.PictureMark = third.mid(third.indexOf(' ') + 1).trimmed().toUInt(nullptr, 16);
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

namespace
{

constexpr char MarkWord[] = "QeltSectionPicture";

quint32 crc32(QByteArrayView data)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

bool isBmp(QByteArrayView bytes)
{
    return bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M';
}

} // namespace

quint32 StampSectionPicture(QByteArray &bmp)
{
    if (!isBmp(bmp))
        return 0;
    // The reserved fields (bytes 6 to 9) are zero as written; the mark is of those bytes.
    std::fill(bmp.begin() + 6, bmp.begin() + 10, '\0');
    const quint32 mark = crc32(bmp);
    qToLittleEndian<quint32>(mark, bmp.data() + 6);
    return mark;
}

QByteArray SectionMarkLine(quint32 mark)
{
    return QByteArray(MarkWord) + ' ' + QByteArray::number(mark, 16).rightJustified(8, '0');
}

bool IsSectionMarkLine(QByteArrayView line)
{
    const QByteArray l = line.toByteArray().trimmed();
    return l.startsWith(QByteArray(MarkWord) + ' ');
}

namespace
{

// The mark a picture file carries: 0 when it has none, is no BMP or does not read.
quint32 pictureMark(const QString &picture)
{
    QFile f(picture);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(14);
    return isBmp(head) ? qFromLittleEndian<quint32>(head.constData() + 6) : 0;
}

} // namespace

bool SectionPictureBelongs(const SectionFileCorners &sec, const QString &picture)
{
    // A picture that does not read is refused by its reader.
    const quint32 mark = sec.PictureMark == 0 ? 0 : pictureMark(picture);
    return mark == 0 || mark == sec.PictureMark;
}

QString StagedSectionPicture(const QString &picture, quint32 mark)
{
    return picture + QStringLiteral(".~") + QString::number(mark, 16).rightJustified(8, QLatin1Char('0'));
}

bool WriteSectionPair(const QString &picture, const QByteArray &bmp, quint32 mark, const QString &sectionFile,
                      const QByteArray &text, QString *why, QString *failed)
{
    const QFileInfo target(picture);
    if (mark == 0 || target.isSymLink() || (target.exists() && !target.isFile()))
        return TextFile::WriteFiles({{picture, bmp}, {sectionFile, text}}, why, failed);
    const auto fail = [&](const QString &name, const std::string &reason) {
        if (why)
            *why = QString::fromLocal8Bit(reason);
        if (failed)
            *failed = name;
        return false;
    };
    // Both on the disk first; then the new picture beside the old one, the section file (the
    // moment the pair becomes the new one) and the picture into place.
    const QString staged = StagedSectionPicture(picture, mark);
    const bool stagedBefore = QFileInfo::exists(staged);
    const QByteArray stagedName = QFile::encodeName(staged), secName = QFile::encodeName(sectionFile);
    std::string reason;
    std::size_t at = 0;
    if (!WriteWholeFiles(
            {{stagedName.toStdString(), std::string_view(bmp.constData(), std::size_t(bmp.size()))},
             {secName.toStdString(), std::string_view(text.constData(), std::size_t(text.size()))}},
            &reason, &at)) {
        // The old section file stands: a new picture put beside it is no one's.
        if (at == 1 && !stagedBefore)
            QFile::remove(staged);
        return fail(at == 0 ? picture : sectionFile, reason);
    }
    // A failure from here on leaves the new pair, its picture under the staged name.
    if (!MoveFileIntoPlace(stagedName.toStdString(), QFile::encodeName(picture).toStdString(), &reason))
        return fail(picture, reason);
    return true;
}

QString FindSectionPicture(const QString &picturePath, const QString &sectionFileName)
{
    return FindPictureFile(picturePath, {QFileInfo(sectionFileName).absolutePath()});
}

QString FindSectionPicture(const SectionFileCorners &sec, const QString &sectionFileName)
{
    const QString found = FindSectionPicture(sec.PicturePath, sectionFileName);
    if (sec.PictureMark == 0 || (!found.isEmpty() && SectionPictureBelongs(sec, found)))
        return found;
    // A save killed after its section file was replaced: the picture of this mark beside the old.
    const QString staged =
        FindSectionPicture(StagedSectionPicture(sec.PicturePath, sec.PictureMark), sectionFileName);
    return !staged.isEmpty() && pictureMark(staged) == sec.PictureMark ? staged : found;
}

} // namespace qelt
