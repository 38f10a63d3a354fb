/*
 * Keeps one colour integer, draws it as a framed swatch icon and emits colorChanged on every
 * SetColor. A click, or the menu's "Other..." entry, opens the prompts' colour dialog, and an
 * optional named entry sets its fixed colour and shows its name as the button's text.
 */
#include "platform/ColorButton.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace qelt
{

namespace
{

QColor toQColor(std::int32_t c)
{
    // Red comes from the low byte, green from the next and blue from the third; a fourth byte is
    // ignored.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

std::int32_t fromQColor(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace

ColorButton::ColorButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, &ColorButton::choose);
    SetColor(0);
}

void ColorButton::SetColor(std::int32_t color)
{
    color_ = color;
    QPixmap swatch(24, 14);
    swatch.fill(toQColor(color));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 23, 13);
    p.end();
    setIcon(QIcon(swatch));
    setText(ExtraChoiceShown());
    emit colorChanged(color);
}

void ColorButton::AddExtraChoice(const QString &name, std::int32_t color)
{
    extraName_ = name;
    extraColor_ = color;
    auto *menu = new QMenu(this);
    menu->addAction(name, this, [this] { SetColor(extraColor_); });
    menu->addAction(QStringLiteral("Other..."), this, &ColorButton::choose);
    setMenu(menu);
    setPopupMode(QToolButton::MenuButtonPopup);
    SetColor(color_);
}

QString ColorButton::ExtraChoiceShown() const
{
    return !extraName_.isEmpty() && color_ == extraColor_ ? extraName_ : QString();
}

void ColorButton::choose()
{
    const std::optional<QColor> c = Ask().Color(QString(), toQColor(color_));
    // With no colour returned, the colour stays unchanged and no signal is sent.
    if (c)
        SetColor(fromQColor(*c));
}

} // namespace qelt
