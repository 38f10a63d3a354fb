#pragma once
// "Project information": the ten project texts that fill the print pages' title block.
#include <QDialog>

#include <array>
#include <functional>

class QLineEdit;

namespace qelt
{

class ProjectInfoDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit ProjectInfoDialog(QWidget *parent = nullptr);

    std::array<QLineEdit *, 10> Edits{}; // the ten lines, top to bottom
    QLineEdit *Edit(int k) const { return Edits[std::size_t(k - 1)]; }
    // Called while the user types into a field (k = 1..10), not when the program fills it.
    std::function<void(int k, const QString &text)> OnFieldEdited;
};

// The title-block cell (column, row) of a field (1..10) typed in "Project information", or
// false for a field without a cell.
bool ProjectFieldCell(int field, int &column, int &row);
// A field's text as its title-block cell shows it: its caption before the value ("Company: Geo
// Survey Ltd"); empty for an empty value.
QString ProjectFieldCellText(int field, const QString &value);

} // namespace qelt
