/*
 * A dialog that shows a 1D model table for editing in a three-column grid with hidden headers.
 * SetCells fills the grid with row 0 and column 0 locked. GetCells reads the grid back into the
 * same cell layout after the dialog closes.
 */
#include "app/ModelTableDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qelt
{

ModelTableDialog::ModelTableDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("1D model"));
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("ModelTable"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(buttons);
    resize(300, 400);
}

void ModelTableDialog::SetCells(const Cells &cells)
{
    // Clearing first drops the items of an earlier table, so the grid holds only these cells.
    grid_->clear();
    grid_->setRowCount(int(cells.size()));
    grid_->setColumnCount(3);
    for (int r = 0; r < int(cells.size()); ++r)
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(QString::fromStdString(cells[size_t(r)][size_t(c)]));
            // The titles and the layer numbers are not for editing.
            if (r == 0 || c == 0)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(r, c, item);
        }
}

ModelTableDialog::Cells ModelTableDialog::GetCells() const
{
    // A cell with no item stays an empty string.
    Cells cells(size_t(grid_->rowCount()));
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            if (const QTableWidgetItem *item = grid_->item(r, c))
                cells[size_t(r)][size_t(c)] = item->text().toStdString();
    return cells;
}

} // namespace qelt
