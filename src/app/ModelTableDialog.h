#pragma once
// The "1D model" dialog: the layers of a 1D model table in an editable grid (N, H, rho).
#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QTableWidget;

namespace qelt
{

class ModelTableDialog : public QDialog
{
    Q_OBJECT
  public:
    using Cells = std::vector<std::array<std::string, 3>>;

    explicit ModelTableDialog(QWidget *parent = nullptr);

    // Row 0 holds the column titles; the grid is cleared and sized to the cells.
    void SetCells(const Cells &cells);
    Cells GetCells() const;
    QTableWidget *Grid() const { return grid_; }

  private:
    QTableWidget *grid_ = nullptr;
};

} // namespace qelt
