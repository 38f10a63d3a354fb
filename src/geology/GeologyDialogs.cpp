/*
 * Builds each dialog on the stack as a form of line edits with an "Apply" button wired to accept,
 * and runs it through the given Prompts object rather than by itself. "Node" writes the edited
 * texts and box back into the fields only when accepted. "Model setup" writes its texts back
 * however the dialog closed.
 */
#include "geology/GeologyDialogs.h"

#include "platform/Prompts.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace geology
{

bool RunNodeDialog(qelt::Prompts &ask, QWidget *parent, PolygonTools::NodeFields &fields)
{
    QDialog d(parent);
    d.setWindowTitle(QStringLiteral("Node"));
    // Every widget is parented to d and is destroyed with it on return, so the texts must be read
    // back before the function ends.
    auto *form = new QFormLayout(&d);
    auto *x = new QLineEdit(fields.x, &d);
    auto *z = new QLineEdit(fields.z, &d);
    auto *fixed = new QCheckBox(QStringLiteral("Fixed"), &d);
    x->setObjectName(QStringLiteral("xPositionEdit"));
    z->setObjectName(QStringLiteral("zPositionEdit"));
    fixed->setObjectName(QStringLiteral("fixedCheck"));
    fixed->setChecked(fields.fixed);
    form->addRow(QStringLiteral("X position, m"), x);
    form->addRow(QStringLiteral("Z position, m"), z);
    form->addRow(fixed);
    auto *apply = new QPushButton(QStringLiteral("Apply"), &d);
    QObject::connect(apply, &QPushButton::clicked, &d, &QDialog::accept);
    form->addRow(apply);
    // Escape or closing the window returns false and leaves fields exactly as passed in.
    if (ask.RunDialog(d) != QDialog::Accepted)
        return false;
    fields.x = x->text();
    fields.z = z->text();
    fields.fixed = fixed->isChecked();
    return true;
}

void RunModelSetupDialog(qelt::Prompts &ask, QWidget *parent, QString &left, QString &right, QString &bottom)
{
    QDialog d(parent);
    d.setWindowTitle(QStringLiteral("Model setup"));
    auto *form = new QFormLayout(&d);
    auto *e1 = new QLineEdit(left, &d), *e2 = new QLineEdit(right, &d), *e3 = new QLineEdit(bottom, &d);
    form->addRow(QStringLiteral("Left, m"), e1);
    form->addRow(QStringLiteral("Right, m"), e2);
    form->addRow(QStringLiteral("Bottom, m"), e3);
    auto *apply = new QPushButton(QStringLiteral("Apply"), &d);
    QObject::connect(apply, &QPushButton::clicked, &d, &QDialog::accept);
    form->addRow(apply);
    // The result is ignored on purpose: texts typed before pressing Escape still come back to the
    // caller.
    ask.RunDialog(d);
    left = e1->text();
    right = e2->text();
    bottom = e3->text();
}

} // namespace geology
