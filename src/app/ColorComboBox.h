#pragma once
// A drop-down list of the standard colour names with a swatch each; a colour that is not in
// the list shows as an extra "Custom" entry.
#include <QComboBox>
#include <cstdint>

namespace qelt
{

class ColorComboBox : public QComboBox
{
    Q_OBJECT
  public:
    explicit ColorComboBox(QWidget *parent = nullptr);

    // Colour integers (red in the low byte).
    std::int32_t color() const;
    // Selects the colour without emitting colorChanged.
    void setColor(std::int32_t c);

  signals:
    void colorChanged(std::int32_t c);

  private:
    int customIndex_ = -1;
};

} // namespace qelt
