#pragma once
// Modal number input: a dialog of labelled fields (whole number, decimal number or text), each
// with a prompt and bounds, that writes the typed values into the caller's variables.
#include <QDialog>
#include <QString>

#include <variant>
#include <vector>

class QFormLayout;
class QLineEdit;

namespace qelt
{

enum class InputKind { Integer = 0, Decimal = 1, Text = 2 };

// One field: what it shows and where its value goes. Bounds of NoValue (both) or 0 mean none.
struct InputField {
    InputKind kind = InputKind::Decimal;
    int decimals = 0;
    std::variant<int *, double *, QString *> target;
    double lower = 0;
    double upper = 0;
    QString label;
    QString prompt;
    QString startText; // the text shown at first, compared with on reading
};

class MultiFieldInputDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit MultiFieldInputDialog(const QString &caption, QWidget *parent = nullptr);
    // Adds a field showing its target's value.
    void AddField(InputField field);
    const std::vector<InputField> &Fields() const { return fields_; }
    QLineEdit *Edit(int index) const { return edits_.at(size_t(index)); }
    // The current texts of the edit boxes.
    std::vector<QString> Texts() const;

  private:
    std::vector<InputField> fields_;
    std::vector<QLineEdit *> edits_;
    QFormLayout *form_ = nullptr;
};

// Reads each field's text into its target; true when any target changed. With allowEmpty an
// empty or unusable decimal text sets its target to NoValue.
bool ApplyInputTexts(const std::vector<InputField> &fields, const std::vector<QString> &texts,
                     bool allowEmpty);

// The text a field shows at first for its target.
QString InputFieldStartText(const InputField &field);

class Prompts;

// The dialogs below run through prompts.RunDialog.
// One field; true when the target was changed.
bool InputValueDialog(Prompts &prompts, const QString &caption, const QString &label, const QString &prompt,
                      InputKind kind, int decimals, std::variant<int *, double *, QString *> target,
                      double minimum, double maximum);

// Fields "min" and "max" with the same kind and bounds; a pair with min above max (as the
// kind and allowEmpty decide) is refused and both targets keep their values. True when the
// pair was accepted and changed.
bool InputMinMaxDialog(Prompts &prompts, const QString &caption, InputKind kind, int decimals,
                       double *minTarget, double *maxTarget, double lower, double upper, bool allowEmpty);
bool InputMinMaxDialog(Prompts &prompts, const QString &caption, InputKind kind, int decimals, int *minTarget,
                       int *maxTarget, double lower, double upper, bool allowEmpty);

} // namespace qelt
