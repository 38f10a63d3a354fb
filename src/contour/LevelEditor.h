#pragma once
// The "Edit levels" window: a grid of the levels with their band and isoline colours and
// drawn flags, automatic spacing ("Automatic"), palettes and level files. It edits a
// LevelTable; the contour setup dialog hands a section's tables in and takes them back.
#include "contour/LevelTable.h"
#include "platform/Prompts.h"

#include <QDialog>

class QTableWidget;
class QToolButton;

namespace qelt
{

class LevelEditor : public QDialog
{
    Q_OBJECT
  public:
    explicit LevelEditor(QWidget *parent = nullptr);

    LevelTable Table;

    // Grid columns.
    enum Column { NumberColumn = 0, BandColumn = 1, LineColumn = 2, LevelColumn = 3, VisibleColumn = 4 };

    // Fills the grid from the tables.
    void ShowLevels();
    // A typed level in row r (1-based level rows); false when refused.
    bool SetLevelText(int row, const QString &text);
    // A mouse press on the grid: row 0 is the header; upperHalf tells where in the cell.
    void GridMouseDown(Qt::MouseButton button, int column, int row, bool upperHalf);
    // The hint of a cell ("" for none).
    QString CellHint(int column, int row) const;
    void AutomaticLevels();
    void EditLinePalette();
    void EditBandPalette();
    // Toolbar buttons.
    void LoadLevelsClick();
    void SaveLevelsClick();

    // Where dialogs run, colours and level files are asked and failures shown (the window's own
    // dialogs unless given).
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }

    QToolButton *SaveButton = nullptr;
    QToolButton *LoadButton = nullptr;
    QTableWidget *LevelGrid = nullptr;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void setAllVisible(bool on);
    bool askColor(std::int32_t &color);
    bool filling_ = false;
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

// The program's one "Edit levels" window.
LevelEditor &levelEditorWindow();

} // namespace qelt
