/*
 * Builds the chart's editor dialogs from Qt widgets and runs each of them through
 * Prompts::RunDialog, so a Prompts implementation decides how dialogs and colour questions are
 * shown. The pen editor works on a copy and writes it back only when accepted. The title editor
 * and the series editor write every widget change straight into the element as it happens, and the
 * series editor repaints its parent after each one. Colour choices share one button helper that
 * asks the Prompts object and rewrites the referenced colour integer.
 */
#include "chart/ChartDialogs.h"

#include "chart/Chart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

namespace qelt
{

namespace
{

// A button that shows a colour integer and asks ask() for a new one.
QPushButton *colorButton(QWidget *owner, std::function<Prompts &()> ask, std::int32_t &color,
                         std::function<void()> after)
{
    // paint keeps the icon in step with the integer, and default and none colours show as
    // transparent. The button holds color by reference, so that integer must stay alive as long as
    // the button can be clicked.
    auto *b = new QPushButton(QStringLiteral("&Color..."));
    const auto paint = [b, &color] {
        QPixmap px(16, 16);
        px.fill(color == ColorDefault || color == ColorNone ? QColor(Qt::transparent) : colorFromInt(color));
        b->setIcon(QIcon(px));
    };
    paint();
    // A cancelled colour question leaves color untouched. Otherwise the integer is rewritten, the
    // icon is repainted and after() runs so the caller can react; the pen and title editors pass a
    // no-op.
    QObject::connect(b, &QPushButton::clicked, owner, [ask, &color, paint, after] {
        const std::optional<QColor> c = ask().Color(QString(), colorFromInt(color));
        if (!c)
            return;
        color = colorToInt(*c);
        paint();
        after();
    });
    return b;
}

} // namespace

bool EditPen(Prompts &ask, QWidget *parent, PenStyle &pen, const QString &caption)
{
    QDialog d(parent);
    d.setWindowTitle(caption);
    // Editing a copy means Cancel leaves pen unchanged; the colour button also writes into this
    // copy, not into pen.
    PenStyle edited = pen;
    auto *form = new QFormLayout(&d);
    auto *visible = new QCheckBox(QStringLiteral("&Visible"));
    visible->setChecked(edited.visible);
    auto *width = new QSpinBox;
    width->setRange(0, 100);
    width->setValue(edited.width);
    auto *style = new QComboBox;
    style->addItems({QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"),
                     QStringLiteral("Dash Dot"), QStringLiteral("Dash Dot Dot"), QStringLiteral("Clear"),
                     QStringLiteral("Inside Frame")});
    // The combo index is the PenLineStyle value cast to int and back, so the item order must
    // follow that enum's order.
    style->setCurrentIndex(int(edited.style));
    form->addRow(visible);
    form->addRow(colorButton(
        &d, [&ask]() -> Prompts & { return ask; }, edited.color, [] {}));
    form->addRow(QStringLiteral("&Width:"), width);
    form->addRow(QStringLiteral("&Style:"), style);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // The widgets are read only after acceptance, and the whole copy, colour included, replaces
    // pen in one assignment.
    if (ask.RunDialog(d) != QDialog::Accepted)
        return false;
    edited.visible = visible->isChecked();
    edited.width = width->value();
    edited.style = PenLineStyle(style->currentIndex());
    pen = edited;
    return true;
}

void EditChartTitle(Prompts &ask, QWidget *parent, ChartTitle &title)
{
    // The dialog has no OK or Cancel: every edit is written into title as it is made, so closing
    // the dialog keeps all of them.
    QDialog d(parent, Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    d.setWindowTitle(QStringLiteral("Title"));
    auto *form = new QFormLayout(&d);
    auto *text = new QLineEdit(title.text);
    auto *visible = new QCheckBox(QStringLiteral("&Visible"));
    visible->setChecked(title.visible);
    auto *html = new QCheckBox(QStringLiteral("&HTML"));
    html->setChecked(title.html);
    auto *size = new QSpinBox;
    size->setRange(1, 200);
    // A stored size below 1 shows as 1 but is not written back unless the spin box is edited.
    size->setValue(std::max(1, title.font.size));
    form->addRow(QStringLiteral("&Text:"), text);
    form->addRow(visible);
    form->addRow(html);
    form->addRow(QStringLiteral("&Font size:"), size);
    form->addRow(colorButton(
        &d, [&ask]() -> Prompts & { return ask; }, title.font.color, [] {}));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // The connections are made after the initial values are set, so filling the widgets writes
    // nothing back into title.
    QObject::connect(text, &QLineEdit::textChanged, &d, [&](const QString &t) { title.text = t; });
    QObject::connect(visible, &QCheckBox::toggled, &d, [&](bool on) { title.visible = on; });
    QObject::connect(html, &QCheckBox::toggled, &d, [&](bool on) { title.html = on; });
    QObject::connect(size, &QSpinBox::valueChanged, &d, [&](int v) { title.font.size = v; });
    ask.RunDialog(d);
}

SeriesEditorForm::SeriesEditorForm(Series &series, QWidget *parent) : QDialog(parent), series_(series)
{
    setWindowTitle(QStringLiteral("Graphic editor"));
    auto *pages = new QTabWidget;
    auto *top = new QVBoxLayout(this);
    top->addWidget(pages);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *format = new QWidget;
    auto *ff = new QFormLayout(format);
    // Ask() is called at click time, so prompts that SetPrompts installs after construction are
    // still the ones used.
    const auto ask = [this]() -> Prompts & { return Ask(); };
    BColor = colorButton(this, ask, series.SeriesColor, [this] { changed(); });
    ff->addRow(BColor);
    // The line controls and the whole Point page exist only for a LineSeries; for any other series
    // those member pointers stay null.
    auto *line = dynamic_cast<LineSeries *>(&series);
    if (line) {
        CBLineVisible = new QCheckBox(QStringLiteral("&Line visible"));
        CBLineVisible->setChecked(line->lineVisible);
        connect(CBLineVisible, &QCheckBox::toggled, this, [this, line](bool on) {
            line->lineVisible = on;
            changed();
        });
        BLinePen = new QPushButton(QStringLiteral("&Border..."));
        connect(BLinePen, &QPushButton::clicked, this, [this, line] {
            // EditPen writes LinePen only on OK, so the view repaints only then.
            if (EditPen(Ask(), this, line->LinePen, QStringLiteral("Border")))
                changed();
        });
        ff->addRow(CBLineVisible);
        ff->addRow(BLinePen);
    }
    pages->addTab(format, QStringLiteral("Format"));

    if (line) {
        // ptr refers into the series and the lambdas below capture it by reference, so the series
        // must outlive the form.
        PointerStyle &ptr = line->pointer;
        auto *point = new QWidget;
        auto *pf = new QFormLayout(point);
        CBPointVisible = new QCheckBox(QStringLiteral("&Visible"));
        CBPointVisible->setChecked(ptr.visible);
        CBPointStyle = new QComboBox;
        CBPointStyle->addItems(
            {QStringLiteral("Rectangle"), QStringLiteral("Circle"), QStringLiteral("Triangle"),
             QStringLiteral("Down Triangle"), QStringLiteral("Cross"), QStringLiteral("Diagonal Cross"),
             QStringLiteral("Star"), QStringLiteral("Diamond"), QStringLiteral("Small Dot"),
             QStringLiteral("Nothing"), QStringLiteral("Left Triangle"), QStringLiteral("Right Triangle")});
        CBPointStyle->setCurrentIndex(int(ptr.style));
        EPointWidth = new QSpinBox;
        EPointWidth->setRange(0, 100);
        EPointWidth->setValue(ptr.HorizSize);
        EPointHeight = new QSpinBox;
        EPointHeight->setRange(0, 100);
        EPointHeight->setValue(ptr.VertSize);
        CBErrorGates = new QCheckBox(QStringLiteral("Error gates"));
        CBErrorGates->setChecked(series.ErrorGates);
        // The error-gates box is shown only when the series has error values, but its checked
        // state is kept either way.
        CBErrorGates->setVisible(series.ErrorValues != nullptr);
        pf->addRow(CBPointVisible);
        pf->addRow(QStringLiteral("&Style:"), CBPointStyle);
        pf->addRow(QStringLiteral("&Width:"), EPointWidth);
        pf->addRow(QStringLiteral("&Height:"), EPointHeight);
        BPointColor = colorButton(this, ask, ptr.brush.color, [this] { changed(); });
        pf->addRow(BPointColor);
        pf->addRow(CBErrorGates);
        connect(CBPointVisible, &QCheckBox::toggled, this, [this, &ptr](bool on) {
            ptr.visible = on;
            changed();
        });
        // The signal's index is cast straight to PointerShape, so the item list above must follow
        // that enum's order.
        connect(CBPointStyle, &QComboBox::currentIndexChanged, this, [this, &ptr](int i) {
            ptr.style = PointerShape(i);
            changed();
        });
        connect(EPointWidth, &QSpinBox::valueChanged, this, [this, &ptr](int v) {
            ptr.HorizSize = v;
            changed();
        });
        connect(EPointHeight, &QSpinBox::valueChanged, this, [this, &ptr](int v) {
            ptr.VertSize = v;
            changed();
        });
        // clicked fires only on user clicks, not on the setChecked call above, so building the
        // form does not trigger a repaint.
        connect(CBErrorGates, &QCheckBox::clicked, this, [this](bool on) {
            series_.ErrorGates = on;
            changed();
        });
        pages->addTab(point, QStringLiteral("Point"));
    }

    auto *marks = new QWidget;
    auto *mf = new QFormLayout(marks);
    CBMarksVisible = new QCheckBox(QStringLiteral("&Visible"));
    CBMarksVisible->setChecked(series.Marks.Visible);
    CBMarksTransparent = new QCheckBox(QStringLiteral("&Transparent"));
    CBMarksTransparent->setChecked(series.Marks.Transparent);
    EDrawEvery = new QSpinBox;
    EDrawEvery->setRange(1, 10000);
    // A stored value below 1 shows as 1 and is written back only if the user changes the spin box.
    EDrawEvery->setValue(std::max(1, series.Marks.DrawEvery));
    mf->addRow(CBMarksVisible);
    mf->addRow(CBMarksTransparent);
    mf->addRow(QStringLiteral("Draw &every:"), EDrawEvery);
    connect(CBMarksVisible, &QCheckBox::toggled, this, [this](bool on) {
        series_.Marks.Visible = on;
        changed();
    });
    connect(CBMarksTransparent, &QCheckBox::toggled, this, [this](bool on) {
        series_.Marks.Transparent = on;
        changed();
    });
    connect(EDrawEvery, &QSpinBox::valueChanged, this, [this](int v) {
        series_.Marks.DrawEvery = v;
        changed();
    });
    pages->addTab(marks, QStringLiteral("Marks"));
}

// Repaints the parent widget so the chart view shows each edit at once; when the form has no
// parent, nothing is redrawn.
void SeriesEditorForm::changed()
{
    // The chart views paint the chart afresh on every update.
    if (parentWidget())
        parentWidget()->update();
}

void EditSingleSeries(Prompts &ask, QWidget *parent, Series &series)
{
    // The prompts are set before the form runs, so every question the form asks goes through ask
    // rather than the form's own QtPrompts.
    SeriesEditorForm form(series, parent);
    form.SetPrompts(ask);
    ask.RunDialog(form);
}

} // namespace qelt
