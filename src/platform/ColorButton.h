#pragma once
// A button that shows a colour and lets the user choose another one; colours are colour
// integers (red in the low byte). An optional extra choice names a fixed colour. It asks through
// the prompts set, else through its own.
#include "platform/Prompts.h"

#include <QToolButton>

namespace qelt
{

class ColorButton : public QToolButton
{
    Q_OBJECT
  public:
    explicit ColorButton(QWidget *parent = nullptr);
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }
    Prompts &Ask() const { return *prompts_; }
    std::int32_t Color() const { return color_; }
    void SetColor(std::int32_t color);
    // Adds a named choice of a fixed colour (e.g. "Inverted" for white) to the button's menu.
    void AddExtraChoice(const QString &name, std::int32_t color);
    // The extra choice whose colour the button holds, or an empty name.
    QString ExtraChoiceShown() const;

  signals:
    void colorChanged(std::int32_t color);

  private:
    void choose();
    std::int32_t color_ = 0;
    QString extraName_;
    std::int32_t extraColor_ = -1;
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
