#pragma once
// What Help > "About" and the start-up splash show: the program's version (set once, by the
// build) and the versions of Qt and FFmpeg the program runs with.
#include <QPixmap>
#include <QString>

namespace qelt
{

QString ProgramVersion();
QString QtVersionText();
QString FfmpegVersionText();
// The lines under the program's name: what it does, then "Version ...", "Qt ...", "FFmpeg ...".
QString AboutText();
// The splash picture with the name and AboutText.
QPixmap AboutPicture();

} // namespace qelt
