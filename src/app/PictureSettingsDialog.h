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

class PictureSettingsDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit PictureSettingsDialog(QWidget *parent = nullptr);

    QLineEdit *VerticalScaleEdit = nullptr;   // vertical scale, metres per cm
    QLineEdit *HorizontalScaleEdit = nullptr; // horizontal scale, metres per cm
    QLineEdit *ResolutionEdit = nullptr;      // resolution, DPI
    QSpinBox *FontIncreaseSpin = nullptr;     // points added to every font
    QCheckBox *AutomaticSizeCheck = nullptr;  // "Automatic": the screen size
    QPushButton *OkButton = nullptr;

    // Writes the view's chart as a BMP under fileName with the extension ".bmp"; the chart's
    // fonts are the same afterwards. False (why set) when the picture cannot be made or written.
    bool ExportScaledBitmap(const QString &fileName, ChartView &view, std::string *why = nullptr);
    // Writes the ResolutionEdit resolution into a BMP file's header (40-byte info headers only).
    bool StampBmpDpi(const QString &fileName);

  private:
    void changeFonts(ChartView &view, int points);
    QFont savedBarFont_;
};

} // namespace qelt
