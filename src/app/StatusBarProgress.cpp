#include "app/StatusBarProgress.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextLayout>

#include <algorithm>

namespace qelt
{

StatusLabel::StatusLabel(QWidget *parent) : QLabel(parent)
{
    setWordWrap(true);
    // The width comes from the bar alone, so the lines never change it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
}

void StatusLabel::SetWrappedText(const QString &text)
{
    path_.clear();
    setText(text);
    fitHeight();
}

namespace
{

// The text's lines as word wrapping breaks it at `width`.
QStringList WrappedLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

void StatusLabel::fitHeight()
{
    // A panel not laid out yet has no width to wrap at; its first resize sets the height.
    if (contentsRect().width() < 4 * fontMetrics().averageCharWidth())
        return;
    // Measured here: the label's own height for a width never goes below its least height.
    const int room = contentsRect().width() - 2 * margin();
    const int frame = height() - contentsRect().height() + 2 * margin();
    const QStringList lines = path_.isEmpty() ? WrappedLines(text(), font(), room) : QStringList();
    const bool shorten = lines.size() > MaxLines;
    lines_.clear();
    if (shorten) {
        lines_ = lines.mid(0, MaxLines);
        // The last line shown ends the text, shortened to the room.
        lines_.back() =
            fontMetrics().elidedText(lines.mid(MaxLines - 1).join(QString()).trimmed(), Qt::ElideRight, room);
    }
    if (path_.isEmpty()) // rich text, so that the tip wraps its lines at the screen's width
        setToolTip(shorten ? QStringLiteral("<p>") + text().toHtmlEscaped() + QStringLiteral("</p>")
                           : QString());
    const QString measured = shorten ? lines_.join('\n') : text();
    const int height =
        measured.isEmpty()
            ? 0
            : fontMetrics().boundingRect(0, 0, room, 100000, Qt::TextWordWrap, measured).height() + frame;
    if (height != minimumHeight())
        setMinimumHeight(height);
    update();
}

void StatusLabel::paintEvent(QPaintEvent *event)
{
    if (lines_.isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(r, int(alignment() & Qt::AlignVertical_Mask) | Qt::AlignLeft, lines_.join('\n'));
}

void StatusLabel::SetPathText(const QString &lead, const QString &path)
{
    lead_ = lead;
    path_ = path;
    setToolTip(lead + path);
    fitPath();
}

void StatusLabel::fitPath()
{
    const QFontMetrics fm = fontMetrics();
    const int room = contentsRect().width() - 2 * margin() - fm.horizontalAdvance(lead_) - 4;
    QString path = path_;
    if (fm.horizontalAdvance(path) > room) {
        // The file name stays whole where it can; the folders give way in their middle.
        const QString name = QFileInfo(path_).fileName();
        const QString folder = path_.left(path_.size() - name.size());
        const int nameWidth = fm.horizontalAdvance(name);
        path = nameWidth < room ? fm.elidedText(folder, Qt::ElideMiddle, room - nameWidth) + name
                                : fm.elidedText(path_, Qt::ElideMiddle, std::max(room, 0));
    }
    shown_ = lead_ + path;
    setText(shown_);
    fitHeight();
}

QSize StatusLabel::sizeHint() const
{
    return {minimumWidth(), std::max(minimumHeight(), fontMetrics().height() + 2 * margin())};
}

void StatusLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (!path_.isEmpty() && text() == shown_)
        fitPath();
    else
        fitHeight();
}

StatusBarProgress::StatusBarProgress(QStatusBar *bar) : QObject(bar)
{
    gauge_ = new QProgressBar(bar);
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setTextVisible(false);
    gauge_->setMaximumWidth(160);
    text_ = new StatusLabel(bar);
    bar->addWidget(gauge_);
    // Most of the bar: a run's outcome is read whole.
    bar->addWidget(text_, 3);
}

void StatusBarProgress::SetGauge(int percent)
{
    gauge_->setValue(std::clamp(percent, 0, 100));
}

void StatusBarProgress::SetStatusText(const std::string &text)
{
    text_->SetWrappedText(QString::fromStdString(text));
}

void StatusBarProgress::Breathe()
{
    QApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qelt
