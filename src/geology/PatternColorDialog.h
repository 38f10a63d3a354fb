#pragma once
// The pattern-and-colour dialog, shared by the geological editor, the borehole editor and the
// element toolbox.
#include <QDialog>

#include <cstdint>

class QListWidget;

namespace qelt
{
class ColorButton;
class Prompts;
} // namespace qelt

namespace geology
{

// "Pattern Color Editor": the eight brush styles "Solid" .. "Diagonal Cross" followed by the
// first 35 pattern pictures (numbers 0 .. 42), and a colour. True when confirmed.
class PatternColorDialog : public QDialog
{
    Q_OBJECT
  public:
    PatternColorDialog(int pattern, std::int32_t color, bool withPictures, QWidget *parent = nullptr);
    int pattern() const;
    std::int32_t color() const;
    QListWidget *list = nullptr;
    qelt::ColorButton *colorButton = nullptr;
};
// Runs the dialog through ask on a parent window; pattern and color are written when confirmed.
bool EditPatternColor(qelt::Prompts &ask, QWidget *parent, int &pattern, std::int32_t &color,
                      bool withPictures = true);

} // namespace geology
