#pragma once
// The "Set rectangle" tool window of the background picture.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;

namespace qelt
{

class RectangleDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit RectangleDialog(QWidget *parent = nullptr);

    QLineEdit *LeftEdit = nullptr;        // "Left"
    QLineEdit *TopEdit = nullptr;         // "Top"
    QLineEdit *RightEdit = nullptr;       // "Right"
    QLineEdit *BottomEdit = nullptr;      // "Bottom"
    QCheckBox *TopographyCheck = nullptr; // "Insert topography"
    // Called on Enter while set.
    std::function<void()> EnterHandler;

  protected:
    void keyPressEvent(QKeyEvent *e) override;
};

} // namespace qelt
