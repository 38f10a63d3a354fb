/*
 * Builds a tool window with four edge fields and a topography check box but no buttons. Whoever
 * sets EnterHandler reads the fields and applies the rectangle; the key handler runs that handler
 * on Return or keypad Enter.
 */
#include "app/RectangleDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace qelt
{

RectangleDialog::RectangleDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Set rectangle"));
    setWindowFlag(Qt::Tool);
    auto *form = new QFormLayout(this);
    LeftEdit = new QLineEdit;
    TopEdit = new QLineEdit;
    RightEdit = new QLineEdit;
    BottomEdit = new QLineEdit;
    TopographyCheck = new QCheckBox(QStringLiteral("Insert topography"));
    form->addRow(QStringLiteral("Left"), LeftEdit);
    form->addRow(QStringLiteral("Top"), TopEdit);
    form->addRow(QStringLiteral("Right"), RightEdit);
    form->addRow(QStringLiteral("Bottom"), BottomEdit);
    form->addRow(TopographyCheck);
}

void RectangleDialog::keyPressEvent(QKeyEvent *e)
{
    // Enter applies the rectangle; without a handler it does nothing (the window has no buttons).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (EnterHandler)
            EnterHandler();
        // Enter is consumed here and never reaches QDialog's own key handling. Other keys, Escape
        // included, still do.
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace qelt
