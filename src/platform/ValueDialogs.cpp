/*
 * Builds modal dialogs of line edits that read into, and write back to, the caller's int, double
 * or QString variables through each InputField's target pointer. AddField records the text each
 * field first shows. Once the dialog is accepted, ApplyInputTexts compares each edit's text with
 * that start text, leaves untouched fields alone, and parses the rest with the checked number
 * reader against the field's bounds. The min/max dialog adds a pass that names each refused text,
 * then checks the applied pair and restores both targets, with a warning, when min lies above max.
 */
#include "platform/ValueDialogs.h"

#include "numerics/Numerics.h"
#include "platform/Prompts.h"

#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace qelt
{

namespace
{

// A text target reads as NoValue; the Integer branch of InputFieldStartText then shows an empty
// box.
double targetNumber(const InputField &f)
{
    if (auto p = std::get_if<int *>(&f.target))
        return double(**p);
    if (auto p = std::get_if<double *>(&f.target))
        return **p;
    return NoValue;
}

void setTargetNumber(const InputField &f, double v)
{
    // int(v) truncates toward zero; the Integer branch of ApplyInputTexts rounds first, so only
    // whole values reach here from it. A text target is left unchanged.
    if (auto p = std::get_if<int *>(&f.target))
        **p = int(v);
    else if (auto p = std::get_if<double *>(&f.target))
        **p = v;
}

// Both bounds NoValue mean none; the checked reader treats 0 bounds as none itself.
double readBounded(const InputField &f, const QString &text)
{
    const bool unbounded = f.lower == NoValue && f.upper == NoValue;
    return TextToFloatChecked(text.trimmed().toStdString(), true, unbounded ? 0.0 : f.lower,
                              unbounded ? 0.0 : f.upper);
}

} // namespace

QString InputFieldStartText(const InputField &f)
{
    switch (f.kind) {
    case InputKind::Integer: {
        const double v = targetNumber(f);
        // A double target of 2.6 in an Integer field shows as 3. The untouched check in
        // ApplyInputTexts keeps 2.6 unless the box is edited.
        return v == NoValue ? QString() : QString::number(std::llround(v));
    }
    case InputKind::Decimal:
        return QString::fromStdString(FloatToTextAuto(f.decimals, 1, targetNumber(f)));
    case InputKind::Text:
        if (auto p = std::get_if<QString *>(&f.target))
            return **p;
        return {};
    }
    return {};
}

MultiFieldInputDialog::MultiFieldInputDialog(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    auto *outer = new QVBoxLayout(this);
    form_ = new QFormLayout;
    outer->addLayout(form_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

void MultiFieldInputDialog::AddField(InputField field)
{
    field.startText = InputFieldStartText(field);
    auto *edit = new QLineEdit(field.startText);
    // Validators only steer typing; the checked reader decides what is accepted.
    if (field.kind == InputKind::Integer)
        edit->setValidator(new QIntValidator(edit));
    else if (field.kind == InputKind::Decimal)
        edit->setValidator(new QDoubleValidator(edit));
    // The box opens empty with an empty start text, so leaving it empty counts as untouched and
    // keeps the target.
    if (field.kind == InputKind::Decimal && field.startText == QLatin1String("*"))
        edit->clear(), field.startText.clear();
    edit->setToolTip(field.prompt);
    auto *prompt = new QLabel(field.prompt);
    prompt->setWordWrap(true);
    form_->addRow(prompt);
    form_->addRow(field.label, edit);
    // edits_ and fields_ grow together, so Texts()[i] belongs to Fields()[i].
    edits_.push_back(edit);
    fields_.push_back(std::move(field));
}

std::vector<QString> MultiFieldInputDialog::Texts() const
{
    std::vector<QString> t;
    for (auto *e : edits_)
        t.push_back(e->text());
    return t;
}

bool ApplyInputTexts(const std::vector<InputField> &fields, const std::vector<QString> &texts,
                     bool allowEmpty)
{
    bool changed = false;
    // Stops at the shorter list; extra texts or fields are ignored.
    for (size_t i = 0; i < fields.size() && i < texts.size(); ++i) {
        const InputField &f = fields[i];
        const QString &text = texts[i];
        // An untouched field keeps its value, even when its text shows it rounded.
        if (text == f.startText)
            continue;
        switch (f.kind) {
        case InputKind::Integer: {
            const double v = readBounded(f, text);
            // Skips unreadable or out-of-bounds text (NoValue) and anything beyond int's range,
            // such as "3000000000", so the int conversion in setTargetNumber cannot overflow; the
            // target keeps its value.
            if (v == NoValue || !std::isfinite(v) || std::fabs(v) > 2147483647.0)
                break;
            // nearbyint follows the current rounding mode, which is ties-to-even by default: 2.5
            // becomes 2.
            const double r = std::nearbyint(v);
            if (r != targetNumber(f)) {
                setTargetNumber(f, r);
                changed = true;
            }
            break;
        }
        case InputKind::Decimal: {
            const double v = readBounded(f, text);
            // Without allowEmpty, an unreadable or out-of-bounds text is skipped. With it, NoValue
            // is written, so emptying the box clears the value. A value equal to the target is no
            // change.
            if ((v != NoValue || allowEmpty) && v != targetNumber(f)) {
                setTargetNumber(f, v);
                changed = true;
            }
            break;
        }
        case InputKind::Text:
            // Text is taken as typed, untrimmed and unbounded.
            if (auto p = std::get_if<QString *>(&f.target)) {
                **p = text;
                changed = true;
            }
            break;
        }
    }
    return changed;
}

bool InputValueDialog(Prompts &prompts, const QString &caption, const QString &label, const QString &prompt,
                      InputKind kind, int decimals, std::variant<int *, double *, QString *> target,
                      double minimum, double maximum)
{
    MultiFieldInputDialog d(caption);
    d.AddField(InputField{kind, decimals, target, minimum, maximum, label, prompt, {}});
    if (prompts.RunDialog(d) != QDialog::Accepted)
        return false;
    // Without allowEmpty, a refused text leaves its target alone, and the call gives false when
    // nothing else changed; no message is shown.
    return ApplyInputTexts(d.Fields(), d.Texts(), false);
}

namespace
{

QString boundText(double v)
{
    return QString::number(v, 'g', 15);
}

// What the typed texts of a number field say that cannot be taken, one clause each; empty texts
// and untouched fields are no refusal.
QStringList refusedTexts(const std::vector<InputField> &fields, const std::vector<QString> &texts,
                         bool allowEmpty)
{
    QStringList out;
    for (size_t i = 0; i < fields.size() && i < texts.size(); ++i) {
        const InputField &f = fields[i];
        const QString typed = texts[i].trimmed();
        if (texts[i] == f.startText || typed.isEmpty() || f.kind == InputKind::Text)
            continue;
        // Read first without bounds, so that an unreadable text can be told apart from an
        // out-of-bounds one.
        const double any = TextToFloatChecked(typed.toStdString(), true, 0.0, 0.0);
        if (any == NoValue || !std::isfinite(any)) {
            out << QStringLiteral("%1 \"%2\" is not a number").arg(f.label, typed);
        } else if (f.kind == InputKind::Decimal && !allowEmpty && readBounded(f, typed) == NoValue) {
            out << QStringLiteral("%1 %2 is outside %3 .. %4")
                       .arg(f.label, typed, boundText(f.lower), boundText(f.upper));
        }
    }
    return out;
}

template <class T>
bool minMaxDialog(Prompts &prompts, const QString &caption, InputKind kind, int decimals, T *minTarget,
                  T *maxTarget, double lower, double upper, bool allowEmpty)
{
    // Saved so that both targets can be put back if the pair is refused, since ApplyInputTexts
    // writes them before the pair is checked.
    const T oldMin = *minTarget, oldMax = *maxTarget;
    MultiFieldInputDialog d(caption);
    d.AddField(InputField{kind,
                          decimals,
                          minTarget,
                          lower,
                          upper,
                          QStringLiteral("min"),
                          QStringLiteral("Set minimal value"),
                          {}});
    d.AddField(InputField{kind,
                          decimals,
                          maxTarget,
                          lower,
                          upper,
                          QStringLiteral("max"),
                          QStringLiteral("Set maximal value"),
                          {}});
    if (prompts.RunDialog(d) != QDialog::Accepted)
        return false;
    // Refusals are gathered from the same texts before they are applied.
    QStringList refusals = refusedTexts(d.Fields(), d.Texts(), allowEmpty);
    const bool changed = ApplyInputTexts(d.Fields(), d.Texts(), allowEmpty);
    const double mn = double(*minTarget), mx = double(*maxTarget);
    bool refused;
    if (kind == InputKind::Integer)
        refused = mx < mn && !allowEmpty;
    else
        refused = (mn != NoValue && mx != NoValue && mn > mx) ||
                  ((mn == NoValue || mx == NoValue) && !allowEmpty && mn > mx);
    if (refused) {
        refusals << QStringLiteral("min %1 is above max %2").arg(boundText(mn), boundText(mx));
        *minTarget = oldMin;
        *maxTarget = oldMax;
    }
    // A value that is not taken is said, never dropped in silence.
    if (!refusals.isEmpty())
        prompts.Tell(MessageKind::Warning, caption,
                     QStringLiteral("Not taken: %1. %2")
                         .arg(refusals.join(QStringLiteral("; ")),
                              refused || !changed
                                  ? QStringLiteral("The range stays %1 .. %2.")
                                        .arg(boundText(double(*minTarget)), boundText(double(*maxTarget)))
                                  : QStringLiteral("The other value is taken.")));
    // A refused pair gives false even though the targets were written and then restored.
    return refused ? false : changed;
}

} // namespace

bool InputMinMaxDialog(Prompts &prompts, const QString &caption, InputKind kind, int decimals,
                       double *minTarget, double *maxTarget, double lower, double upper, bool allowEmpty)
{
    // Both overloads share one template. T is the targets' type, and after applying they are
    // compared through double.
    return minMaxDialog(prompts, caption, kind, decimals, minTarget, maxTarget, lower, upper, allowEmpty);
}

bool InputMinMaxDialog(Prompts &prompts, const QString &caption, InputKind kind, int decimals, int *minTarget,
                       int *maxTarget, double lower, double upper, bool allowEmpty)
{
    return minMaxDialog(prompts, caption, kind, decimals, minTarget, maxTarget, lower, upper, allowEmpty);
}

} // namespace qelt
