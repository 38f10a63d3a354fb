#pragma once
// The head of a section file (".sec"): the picture's name and its corners, and where the picture
// is when it has moved with the file. Backgrounds, the geological editor and the borehole editor
// all read it here.
#include <QString>
#include <QStringList>

namespace qelt
{

// A section file: the picture and its corners (x along the line, z depth) in metres.
struct SectionFileCorners {
    QString PicturePath; // as written in the file
    double X1 = 0, Z1 = 0, X2 = 0, Z2 = 0;
};

// Reads line 1 (picture path) and line 2 (exactly four finite numbers; "km" on the line scales
// them by 1000). False (why: the line and what is wrong) when the file cannot be read, line 1 is
// empty or line 2 is not four finite numbers.
bool ReadSectionFile(const QString &fileName, SectionFileCorners &sec, QString *why = nullptr);
// The picture of a section file: its path when that exists, else its file name (either kind of
// folder separator) in the section file's folder; empty when neither exists.
QString FindSectionPicture(const QString &picturePath, const QString &sectionFileName);
// The first existing file among path itself and its file name in each folder; empty when none.
QString FindPictureFile(const QString &path, const QStringList &folders);

} // namespace qelt
