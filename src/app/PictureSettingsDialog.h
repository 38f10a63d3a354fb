#pragma once
// "Picture settings": the map scales, resolution and font increase with which chart pictures
// are written, and the scaled picture export that reads them.
#include <QDialog>
#include <QFont>
#include <QImage>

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

    // The view's chart as a picture: at its screen size ("Automatic"), else at the scales and
    // the resolution of the settings, with the resolution as the picture's dots per metre. The
    // chart's fonts are the same afterwards. False (why set) when no picture can be made.
    bool ScaledPicture(ChartView &view, QImage &picture, std::string *why = nullptr);
    // Writes that picture as a BMP under fileName with the extension ".bmp". False (why set) when
    // the picture cannot be made or written.
    bool ExportScaledBitmap(const QString &fileName, ChartView &view, std::string *why = nullptr);

  private:
    void changeFonts(ChartView &view, int points);
    QFont savedBarFont_;
};

} // namespace qelt
