#pragma once
// "Export text data": the table of a log file whose columns the user types ("None", "par1" ..
// "par3", "Z") with their units, between a start and an end row.
#include "linefiles/Boreholes.h"

#include <QDialog>

class QTableView;

namespace geology
{

class LogImportWindow : public QDialog
{
    Q_OBJECT
  public:
    explicit LogImportWindow(QWidget *parent = nullptr);
    // Shows Table through a model: no widget per cell, so a long log opens at once.
    QTableView *LogTable = nullptr;
    LogImportTable Table;

    // Fills the window from a file (LoadFileIntoGrid).
    void LoadFile(const QString &fileName);
    void ShowTable();
    // A column's type and unit (rows 0 and 1); a type puts its first unit in row 1.
    void SetColumnType(int column, const QString &type);
    void SetColumnUnit(int column, const QString &unit);
    // "Start" and "End" for a table row.
    void SetStartRow(int row);
    void SetEndRow(int row);
    // The row colours: rows 0 and 1 yellow, the start row green, the end row red.
    QColor RowColor(int row) const;
    static QStringList UnitsOf(const QString &type);

  private:
    class TableModel;
    TableModel *model_ = nullptr;
    void colourRows();
};

} // namespace geology
