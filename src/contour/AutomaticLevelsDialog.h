#pragma once
// "Automatic": the range and the spacing of the automatic levels of the "Edit levels" window.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qelt
{

class AutomaticLevelsDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit AutomaticLevelsDialog(QWidget *parent = nullptr);
    QLineEdit *MinimumEdit = nullptr;
    QLineEdit *MaximumEdit = nullptr;
    QCheckBox *LogarithmicCheck = nullptr;
    QPushButton *ApplyButton = nullptr;
};

} // namespace qelt
