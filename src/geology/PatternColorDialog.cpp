/*
 * Builds a list of pattern swatches and a colour button; EditPatternColor runs the dialog through
 * a Prompts object and copies the chosen pattern and colour back only on OK. The list row is the
 * pattern number: rows 0 to 7 are the named brush styles and, with withPictures, rows 8 to 42 are
 * numbered pictures.
 */
#include "geology/PatternColorDialog.h"

#include "geology/BoreholeDrawing.h"
#include "platform/ColorButton.h"
#include "platform/Prompts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace geology
{

PatternColorDialog::PatternColorDialog(int pattern, std::int32_t color, bool withPictures, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Pattern Color Editor"));
    auto *layout = new QVBoxLayout(this);
    list = new QListWidget(this);
    list->setIconSize(QSize(32, 16));
    static const char *names[] = {"Solid",    "None",          "Horizontal", "Vertical",
                                  "Diagonal", "Back Diagonal", "Cross",      "Diagonal Cross"};
    // With withPictures off, the choice is limited to the eight named styles.
    const int count = withPictures ? 43 : 8;
    for (int k = 0; k < count; ++k) {
        QPixmap swatch(32, 16);
        swatch.fill(Qt::white);
        QPainter p(&swatch);
        // Row 1 ("None") is drawn with the brush of pattern 0, and every swatch uses colour 0, so
        // the swatches differ only in pattern.
        p.fillRect(swatch.rect(), PatternBrush(k == 1 ? 0 : k, 0));
        p.setPen(Qt::black);
        p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        p.end();
        // Rows from 8 on are numbered from 1: row 8 is "Pattern 1" and row 42 is "Pattern 35".
        list->addItem(new QListWidgetItem(QIcon(swatch), k < 8 ? QString::fromLatin1(names[k])
                                                               : QStringLiteral("Pattern %1").arg(k - 7)));
    }
    // An out-of-range pattern selects the nearest row: 50 with pictures gives row 42, and -3 gives
    // row 0.
    list->setCurrentRow(std::clamp(pattern, 0, count - 1));
    layout->addWidget(list);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Color"), this));
    colorButton = new qelt::ColorButton(this);
    colorButton->SetColor(color);
    row->addWidget(colorButton);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int PatternColorDialog::pattern() const
{
    // When no row is selected (-1), the result is pattern 0.
    return std::max(0, list->currentRow());
}

std::int32_t PatternColorDialog::color() const
{
    return colorButton->Color();
}

bool EditPatternColor(qelt::Prompts &ask, QWidget *parent, int &pattern, std::int32_t &color,
                      bool withPictures)
{
    // For pattern 1 the dialog opens with the colour 0xFFFFFF instead of color.
    PatternColorDialog d(pattern, pattern == 1 ? 0xFFFFFF : color, withPictures, parent);
    // The colour button gets the same ask object the dialog runs through.
    d.colorButton->SetPrompts(ask);
    // On cancel, pattern and color are left untouched.
    if (ask.RunDialog(d) != QDialog::Accepted)
        return false;
    pattern = d.pattern();
    color = d.color();
    return true;
}

} // namespace geology
