#include "geology/LogImportWindow.h"

#include "platform/ColorButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace geology
{

Texpdfrmlog::Texpdfrmlog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export text data"));
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto button = [&](const QString &caption, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setText(caption);
        b->setToolTip(hint);
        bar->addWidget(b);
        return b;
    };
    QToolButton *ok = button(QStringLiteral("OK"), QStringLiteral("Import data"));
    QToolButton *start = button(QStringLiteral("Start"), QStringLiteral("Set start line of data"));
    QToolButton *end = button(QStringLiteral("End"), QStringLiteral("Set end line of data"));
    bar->addStretch();
    layout->addLayout(bar);
    AdvStringGrid1 = new QTableWidget(this);
    AdvStringGrid1->verticalHeader()->setVisible(false);
    AdvStringGrid1->horizontalHeader()->setVisible(false);
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(AdvStringGrid1);
    connect(ok, &QToolButton::clicked, this, &QDialog::accept);
    connect(start, &QToolButton::clicked, this, [this] { SetStartRow(AdvStringGrid1->currentRow()); });
    connect(end, &QToolButton::clicked, this, [this] { SetEndRow(AdvStringGrid1->currentRow()); });
    // Data rows are picked whole, rows 0 and 1 cell by cell.
    connect(AdvStringGrid1, &QTableWidget::cellPressed, this, [this](int row, int) {
        AdvStringGrid1->setSelectionBehavior(row >= 2 ? QAbstractItemView::SelectRows
                                                      : QAbstractItemView::SelectItems);
    });
}

QStringList Texpdfrmlog::UnitsOf(const QString &type)
{
    if (type == QStringLiteral("Z"))
        return {QStringLiteral("m"), QStringLiteral("km"), QStringLiteral("ft")};
    if (type.startsWith(QStringLiteral("par")))
        return {QStringLiteral("lin"), QStringLiteral("log")};
    return {};
}

void Texpdfrmlog::LoadFile(const QString &fileName)
{
    Table = LoadFileIntoGrid(fileName);
    ShowTable();
}

void Texpdfrmlog::ShowTable()
{
    AdvStringGrid1->clear();
    const int rows = int(Table.rows.size()), columns = Table.columns();
    AdvStringGrid1->setRowCount(rows);
    AdvStringGrid1->setColumnCount(columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            AdvStringGrid1->setItem(r, c, new QTableWidgetItem(Table.cell(c, r)));
    for (int c = 1; c < columns && rows >= 2; ++c) {
        auto *type = new QComboBox(AdvStringGrid1);
        type->addItems({QStringLiteral("None"), QStringLiteral("par1"), QStringLiteral("par2"),
                        QStringLiteral("par3"), QStringLiteral("Z")});
        type->setCurrentText(Table.cell(c, 0));
        AdvStringGrid1->setCellWidget(0, c, type);
        auto *unit = new QComboBox(AdvStringGrid1);
        unit->addItems(UnitsOf(Table.cell(c, 0)));
        unit->setCurrentText(Table.cell(c, 1));
        unit->setEnabled(Table.cell(c, 0) != QStringLiteral("None"));
        AdvStringGrid1->setCellWidget(1, c, unit);
        connect(type, &QComboBox::textActivated, this, [this, c](const QString &t) { SetColumnType(c, t); });
        connect(unit, &QComboBox::textActivated, this, [this, c](const QString &u) { SetColumnUnit(c, u); });
    }
    colourRows();
}

void Texpdfrmlog::SetColumnType(int column, const QString &type)
{
    Table.setCell(column, 0, type);
    const QStringList units = UnitsOf(type);
    Table.setCell(column, 1, units.value(0));
    if (auto *t = qobject_cast<QComboBox *>(AdvStringGrid1->cellWidget(0, column)))
        t->setCurrentText(type);
    if (auto *u = qobject_cast<QComboBox *>(AdvStringGrid1->cellWidget(1, column))) {
        u->clear();
        u->addItems(units);
        u->setEnabled(!units.isEmpty());
    }
}

void Texpdfrmlog::SetColumnUnit(int column, const QString &unit)
{
    if (!UnitsOf(Table.cell(column, 0)).contains(unit))
        return;
    Table.setCell(column, 1, unit);
    if (auto *u = qobject_cast<QComboBox *>(AdvStringGrid1->cellWidget(1, column)))
        u->setCurrentText(unit);
}

void Texpdfrmlog::SetStartRow(int row)
{
    if (row > 1 && row < int(Table.rows.size()))
        Table.startRow = row;
    colourRows();
}

void Texpdfrmlog::SetEndRow(int row)
{
    if (row > 0 && row < int(Table.rows.size()))
        Table.endRow = row;
    colourRows();
}

QColor Texpdfrmlog::RowColor(int row) const
{
    if (row < 2)
        return Qt::yellow;
    if (row == Table.startRow)
        return Qt::green;
    if (row == Table.endRow)
        return Qt::red;
    return Qt::white;
}

void Texpdfrmlog::colourRows()
{
    for (int r = 0; r < AdvStringGrid1->rowCount(); ++r)
        for (int c = 0; c < AdvStringGrid1->columnCount(); ++c)
            if (QTableWidgetItem *item = AdvStringGrid1->item(r, c))
                item->setBackground(RowColor(r));
}

// ---- Settings ---------------------------------------------------------------------------------
Tcrsett::Tcrsett(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto *form = new QFormLayout(this);
    LogBox = new QCheckBox(this);
    LogBox->setToolTip(QStringLiteral("Convert values to logarithm"));
    NormingBox = new QComboBox(this);
    NormingBox->addItems(
        {QStringLiteral("common limits"), QStringLiteral("common limits/med"), QStringLiteral("med")});
    DataIndexBox = new QSpinBox(this);
    DataIndexBox->setRange(0, 5);
    DataIndexBox->setToolTip(
        QStringLiteral("If several types of logging data plots in project select one  for proper scaling."));
    ColorBox = new qelt::ColorButton(this);
    ColorBox->setToolTip(QStringLiteral("Graphic color"));
    UnitsBox = new QComboBox(this);
    UnitsBox->addItems({QStringLiteral("m"), QStringLiteral("km"), QStringLiteral("ft")});
    TitleEdit = new QLineEdit(this);
    TitleEdit->setToolTip(QStringLiteral("Graphic caption"));
    form->addRow(QStringLiteral("To logarithm"), LogBox);
    form->addRow(QStringLiteral("Type of norming"), NormingBox);
    form->addRow(QStringLiteral("Data index"), DataIndexBox);
    form->addRow(QStringLiteral("Color"), ColorBox);
    form->addRow(QStringLiteral("Depth units"), UnitsBox);
    form->addRow(QStringLiteral("Title"), TitleEdit);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    form->addRow(close);
}

void Tcrsett::Load(const carotagedata &b)
{
    LogBox->setChecked(b.LogValues);
    NormingBox->setCurrentIndex(std::clamp(int(b.Norming), 0, 2));
    DataIndexBox->setValue(b.DataIndex);
    ColorBox->SetColor(b.CurveColor);
    TitleEdit->setText(QString::fromStdString(b.Title));
}

void Tcrsett::Store(carotagedata &b) const
{
    b.LogValues = LogBox->isChecked();
    b.Norming = NormingBox->currentIndex();
    b.DataIndex = DataIndexBox->value();
    b.CurveColor = ColorBox->Color();
    b.Title = TitleEdit->text().toStdString();
}

double Tcrsett::DepthFactor() const
{
    const QString u = UnitsBox->currentText();
    return u == QStringLiteral("km") ? 1000.0 : u == QStringLiteral("ft") ? 0.3048 : 1.0;
}

} // namespace geology
