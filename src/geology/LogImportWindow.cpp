/*
 * Shows a LogImportTable built by LoadFileIntoGrid in a read-only table view, through a model that
 * reads the window's Table directly, with combo boxes laid over rows 0 and 1 of each column for
 * its type and unit. Choosing a type or a unit writes it back into Table's first two rows, and the
 * Start and End buttons take the current row as the bounds of the data. Row colours come from
 * RowColor each time the view paints, so a new range only asks the view to repaint backgrounds.
 * ShowTable builds the combo boxes for whatever table is loaded, so LoadFile must come first.
 */
#include "geology/LogImportWindow.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace geology
{

// The window's table as the view reads it, with the row colours.
class LogImportWindow::TableModel : public QAbstractTableModel
{
  public:
    // The model is a child of the window and keeps a reference to it, so it reads Table live and
    // never copies cells.
    explicit TableModel(LogImportWindow &owner) : QAbstractTableModel(&owner), owner_(owner) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table: a valid parent has no children.
        return parent.isValid() ? 0 : int(owner_.Table.rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : owner_.Table.columns();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return owner_.Table.cell(index.column(), index.row());
        if (role == Qt::BackgroundRole)
            return QBrush(owner_.RowColor(index.row()));
        return {};
    }
    // Tells the view that every row and column may have changed, which ShowTable needs after a new
    // file has replaced Table.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    void recolour()
    {
        // Only background colours over the whole table are announced as changed, so the view
        // repaints them without a reset; an empty table emits nothing, because index(0, 0) would
        // not exist.
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
    }

  private:
    LogImportWindow &owner_;
};

LogImportWindow::LogImportWindow(QWidget *parent) : QDialog(parent)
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
    LogTable = new QTableView(this);
    model_ = new TableModel(*this);
    LogTable->setModel(model_);
    LogTable->verticalHeader()->setVisible(false);
    LogTable->horizontalHeader()->setVisible(false);
    LogTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(LogTable);
    connect(ok, &QToolButton::clicked, this, &QDialog::accept);
    // With no current cell the row is -1, which SetStartRow and SetEndRow refuse but still
    // repaint.
    connect(start, &QToolButton::clicked, this, [this] { SetStartRow(LogTable->currentIndex().row()); });
    connect(end, &QToolButton::clicked, this, [this] { SetEndRow(LogTable->currentIndex().row()); });
    // Data rows are picked whole, rows 0 and 1 cell by cell.
    connect(LogTable, &QTableView::pressed, this, [this](const QModelIndex &index) {
        LogTable->setSelectionBehavior(index.row() >= 2 ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
    });
}

QStringList LogImportWindow::UnitsOf(const QString &type)
{
    // "Z" gives depth units and any type starting with "par" gives two scales; every other type,
    // "None" included, gives an empty list, which leaves the unit box disabled.
    if (type == QStringLiteral("Z"))
        return {QStringLiteral("m"), QStringLiteral("km"), QStringLiteral("ft")};
    if (type.startsWith(QStringLiteral("par")))
        return {QStringLiteral("lin"), QStringLiteral("log")};
    return {};
}

void LogImportWindow::LoadFile(const QString &fileName)
{
    Table = LoadFileIntoGrid(fileName);
    ShowTable();
}

void LogImportWindow::ShowTable()
{
    model_->reset();
    const int rows = int(Table.rows.size()), columns = Table.columns();
    // Column 0 gets no combo boxes, and no column gets any unless the table has rows 0 and 1 to
    // hold a type and a unit.
    for (int c = 1; c < columns && rows >= 2; ++c) {
        auto *type = new QComboBox(LogTable);
        type->addItems({QStringLiteral("None"), QStringLiteral("par1"), QStringLiteral("par2"),
                        QStringLiteral("par3"), QStringLiteral("Z")});
        type->setCurrentText(Table.cell(c, 0));
        LogTable->setIndexWidget(model_->index(0, c), type);
        auto *unit = new QComboBox(LogTable);
        unit->addItems(UnitsOf(Table.cell(c, 0)));
        unit->setCurrentText(Table.cell(c, 1));
        unit->setEnabled(Table.cell(c, 0) != QStringLiteral("None"));
        LogTable->setIndexWidget(model_->index(1, c), unit);
        // c is captured by value, so each pair of boxes edits its own column.
        connect(type, &QComboBox::textActivated, this, [this, c](const QString &t) { SetColumnType(c, t); });
        connect(unit, &QComboBox::textActivated, this, [this, c](const QString &u) { SetColumnUnit(c, u); });
    }
    colourRows();
}

void LogImportWindow::SetColumnType(int column, const QString &type)
{
    Table.setCell(column, 0, type);
    const QStringList units = UnitsOf(type);
    // units.value(0) is empty for a type with no units, such as "None", so row 1 is cleared.
    Table.setCell(column, 1, units.value(0));
    // The type box is set as well, so a call from code keeps the view in step with Table.
    if (auto *t = qobject_cast<QComboBox *>(LogTable->indexWidget(model_->index(0, column))))
        t->setCurrentText(type);
    if (auto *u = qobject_cast<QComboBox *>(LogTable->indexWidget(model_->index(1, column)))) {
        u->clear();
        u->addItems(units);
        u->setEnabled(!units.isEmpty());
    }
}

void LogImportWindow::SetColumnUnit(int column, const QString &unit)
{
    // A unit that the column's current type does not offer is ignored, and Table and the box stay
    // as they were.
    if (!UnitsOf(Table.cell(column, 0)).contains(unit))
        return;
    Table.setCell(column, 1, unit);
    if (auto *u = qobject_cast<QComboBox *>(LogTable->indexWidget(model_->index(1, column))))
        u->setCurrentText(unit);
}

void LogImportWindow::SetStartRow(int row)
{
    // The start row must be a data row (2 or more) inside the table; otherwise startRow keeps its
    // value, but the colours are still refreshed.
    if (row > 1 && row < int(Table.rows.size()))
        Table.startRow = row;
    colourRows();
}

void LogImportWindow::SetEndRow(int row)
{
    // The end row is accepted from row 1 up to the last row of the table.
    if (row > 0 && row < int(Table.rows.size()))
        Table.endRow = row;
    colourRows();
}

QColor LogImportWindow::RowColor(int row) const
{
    if (row < 2)
        return Qt::yellow;
    // Start is tested before end, so a row that is both shows green.
    if (row == Table.startRow)
        return Qt::green;
    if (row == Table.endRow)
        return Qt::red;
    return Qt::white;
}

void LogImportWindow::colourRows()
{
    model_->recolour();
}

} // namespace geology
