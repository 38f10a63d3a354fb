#pragma once
// "Picture settings": the map scales, resolution and font increase with which chart pictures
// are written, and the scaled picture export that reads them.
#include <QDialog>
#include <QFont>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qelt
{

class ChartView;

class Tprntset : public QDialog
{
    Q_OBJECT
  public:
    explicit Tprntset(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;     // vertical scale, metres per cm
    QLineEdit *Edit2 = nullptr;     // horizontal scale, metres per cm
    QLineEdit *Edit3 = nullptr;     // resolution, DPI
    QSpinBox *SpinEdit1 = nullptr;  // points added to every font
    QCheckBox *CheckBox1 = nullptr; // "Automatic": the screen size
    QPushButton *BitBtn1 = nullptr;

    // Writes the view's chart as a BMP under fileName with the extension ".bmp"; the chart's
    // fonts are the same afterwards. False (why set) when the picture cannot be made or written.
    bool ExportScaledBitmap(const QString &fileName, ChartView &view, std::string *why = nullptr);
    // Writes the Edit3 resolution into a BMP file's header (40-byte info headers only).
    bool StampBmpDpi(const QString &fileName);

  private:
    void changeFonts(ChartView &view, int points);
    QFont savedBarFont_;
};

} // namespace qelt
