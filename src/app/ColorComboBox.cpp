/*
 * Fills the list with sixteen named colours, each item carrying its colour integer as item data,
 * and emits colorChanged whenever the current index changes. setColor finds an item by that data.
 * For any other colour it uses one "Custom" item, added when first needed and reused afterwards.
 */
#include "app/ColorComboBox.h"

#include "platform/ColorInt.h"

#include <QPixmap>
#include <QSignalBlocker>

namespace qelt
{

namespace
{

struct NamedColor {
    const char *name;
    std::int32_t value;
};

constexpr NamedColor StandardColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

QIcon Swatch(std::int32_t c)
{
    QPixmap p(14, 14);
    p.fill(colorFromInt(c));
    return QIcon(p);
}

} // namespace

ColorComboBox::ColorComboBox(QWidget *parent) : QComboBox(parent)
{
    for (const NamedColor &c : StandardColors)
        addItem(Swatch(c.value), QString::fromLatin1(c.name), int(c.value));
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit colorChanged(color()); });
}

std::int32_t ColorComboBox::color() const
{
    return std::int32_t(currentData().toInt());
}

void ColorComboBox::setColor(std::int32_t c)
{
    // The blocker suppresses currentIndexChanged, so a colour set from code never emits
    // colorChanged.
    const QSignalBlocker block(this);
    const int i = findData(int(c));
    if (i >= 0) {
        setCurrentIndex(i);
        return;
    }
    // The Custom item is added only once; later custom colours overwrite its data and swatch, so
    // the list never holds more than one.
    if (customIndex_ < 0) {
        addItem(QStringLiteral("Custom"));
        customIndex_ = count() - 1;
    }
    setItemData(customIndex_, int(c));
    setItemIcon(customIndex_, Swatch(c));
    setCurrentIndex(customIndex_);
}

} // namespace qelt
