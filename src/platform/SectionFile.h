#pragma once
// The head of a section file (".sec"): the picture's name and its corners, and where the picture
// is when it has moved with the file. Backgrounds, the geological editor and the borehole editor
// all read it here.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qelt
{

// A section file: the picture and its corners (x along the line, z depth) in metres.
struct SectionFileCorners {
    QString PicturePath; // as written in the file
    double X1 = 0, Z1 = 0, X2 = 0, Z2 = 0;
    quint32 PictureMark = 0; // the mark of the picture saved with it (line 3); 0: none
};

// Reads line 1 (picture path) and line 2 (exactly four finite numbers; "km" on the line scales
// them by 1000). False (why: the line and what is wrong) when the file cannot be read, line 1 is
// empty or line 2 is not four finite numbers.
bool ReadSectionFile(const QString &fileName, SectionFileCorners &sec, QString *why = nullptr);
// A section file and its BMP picture are saved as a pair: the picture carries a mark in the two
// reserved fields of its BMP header and line 3 of the section file names the same mark. Renaming
// two files cannot be one step, so a save killed between the renames leaves the picture of one
// save beside the section file of the other; the marks tell, and the pair is refused. A picture
// without a mark (written by another program, or edited since) belongs to any section file.
//
// Stamps BMP bytes with their mark (a CRC-32 of the unmarked bytes) and returns it; other bytes
// are left alone and get no mark (0).
quint32 StampSectionPicture(QByteArray &bmp);
// Line 3 of a section file for the mark (no line break); readers of the polygon description skip
// it.
QByteArray SectionMarkLine(quint32 mark);
// Whether a line (without its break) is a mark line.
bool IsSectionMarkLine(QByteArrayView line);
// False when the section file names a mark and the picture file carries another one.
bool SectionPictureBelongs(const SectionFileCorners &sec, const QString &picture);

// A pair is saved so that a kill at any moment leaves one that opens, old or new: the new picture
// is first put beside the old one under a name of its mark, then the section file (which names
// the new mark) replaces the old one, and only then the picture its old picture. A reader that
// finds a picture of another mark takes the one of its own mark beside it.
//
// The name of the picture of a mark while its pair is being saved: the picture's path followed by
// ".~" and the mark in eight hexadecimal digits.
QString StagedSectionPicture(const QString &picture, quint32 mark);
// Writes a section file and its marked BMP picture (StampSectionPicture) as above; a picture
// without a mark, or a link or device in its place, is written beside the section file and both
// renamed back to back. False (why set; failed: the name that failed) when either is not on the
// disk; a failure before the section file is replaced leaves the old pair as it was.
bool WriteSectionPair(const QString &picture, const QByteArray &bmp, quint32 mark, const QString &sectionFile,
                      const QByteArray &text, QString *why = nullptr, QString *failed = nullptr);

// The picture of a section file: its path when that exists, else its file name (either kind of
// folder separator) in the section file's folder; empty when neither exists.
QString FindSectionPicture(const QString &picturePath, const QString &sectionFileName);
// The same for a section file read whole: when the picture found carries another mark than the
// section file names, or is missing, the picture of its own mark saved beside it, if that is
// there.
QString FindSectionPicture(const SectionFileCorners &sec, const QString &sectionFileName);
// The first existing file among path itself and its file name in each folder; empty when none.
QString FindPictureFile(const QString &path, const QStringList &folders);

} // namespace qelt
