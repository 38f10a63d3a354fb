/*
 * Builds the About text and the splash picture from three version strings: the program's own,
 * fixed at compile time by QELT_VERSION (the build stops without it), the Qt library's and the
 * FFmpeg libavutil version text. AboutPicture draws the program name and AboutText onto a fixed
 * 460 by 220 pixmap.
 */
#include "app/AboutText.h"

#include <QFont>
#include <QPainter>

extern "C" {
#include <libavutil/avutil.h>
}

#ifndef QELT_VERSION
#error "QELT_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace qelt
{

QString ProgramVersion()
{
    // QStringLiteral takes only a string literal, so QELT_VERSION must expand to a quoted string.
    return QStringLiteral(QELT_VERSION);
}

QString QtVersionText()
{
    // qVersion reports the Qt library loaded at run time, which can differ from the Qt headers the
    // program was built with.
    return QString::fromLatin1(qVersion());
}

QString FfmpegVersionText()
{
    return QString::fromLatin1(av_version_info());
}

QString AboutText()
{
    return QStringLiteral("2D interpretation of electromagnetic soundings\n\nVersion %1\nQt %2\nFFmpeg %3")
        .arg(ProgramVersion(), QtVersionText(), FfmpegVersionText());
}

QPixmap AboutPicture()
{
    QPixmap picture(460, 220);
    picture.fill(QColor(40, 70, 120));
    QPainter p(&picture);
    p.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"), 22, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 18, picture.width(), 44), Qt::AlignCenter, QStringLiteral("QeltTEM2D"));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // The text block starts under the title, at y 68, and leaves a 12 pixel margin at the bottom.
    p.drawText(QRect(0, 68, picture.width(), picture.height() - 80), Qt::AlignHCenter | Qt::AlignTop,
               AboutText());
    return picture;
}

} // namespace qelt
