/*
 * Builds two small dialogs. The first collects a SEG-Y depth step and a logarithm choice, then
 * writes the section to a file. The second holds four rectangle edges and a topography check, and
 * passes Enter on to a handler set by its caller.
 */
#include "app/ExportDialogs.h"

#include "app/ExportFiles.h"
#include "linefiles/Mod2dFile.h"
#include "numerics/supermath2d.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace qelt
{

Tsgyfrm::Tsgyfrm(const ModelSection &section, std::function<double()> depthAxisOffset, QWidget *parent)
    : QDialog(parent), section_(section), offset_(std::move(depthAxisOffset))
{
    setWindowTitle(QStringLiteral("SegY export"));
    auto *form = new QFormLayout(this);
    Edit1 = new QLineEdit(QStringLiteral("0.1"));
    CheckBox1 = new QCheckBox(QStringLiteral("Logarithms"));
    CheckBox2 = new QCheckBox(QStringLiteral("XY coordinates"));
    Button1 = new QPushButton(QStringLiteral("Ok"));
    form->addRow(QStringLiteral("Depth step, meters"), Edit1);
    form->addRow(CheckBox1);
    form->addRow(CheckBox2);
    form->addRow(Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// The dialog is accepted only after a successful write; a cancelled file choice or a failed write
// leaves it open.
void Tsgyfrm::Button1Click()
{
    const QString name = prompts_->SaveFileName(QString(), QString(), QStringLiteral("SEGY files (*.sgy)"));
    if (name.isEmpty())
        return;
    if (WriteSegy(WithExtension(name, QStringLiteral(".sgy"))))
        accept();
}

bool Tsgyfrm::WriteSegy(const QString &fileName)
{
    SegyExport opt;
    opt.Step = TextToFloatChecked(Edit1->text().toStdString(), false, 0, 0);
    opt.Logarithms = CheckBox1->isChecked();
    // Without an offset callback the depth axis offset is taken as zero.
    opt.DepthAxisOffset = offset_ ? offset_() : 0.0;
    std::string why;
    if (qelt::WriteSegy(fileName, section_, opt, &why))
        return true;
    // On failure the writer's reason is shown under a fixed first line.
    prompts_->Tell(MessageKind::Warning, QStringLiteral("SegY export"),
                   QStringLiteral("The SEG-Y file was not written.\n%1").arg(QString::fromStdString(why)));
    return false;
}

// Builds the same options an export would use, from the given step and the current offset, so the
// count matches what WriteSegy produces for a trace at x. Logarithms are not set, because the
// count does not depend on them.
std::int32_t Tsgyfrm::SampleCount(double step, double x) const
{
    SegyExport opt;
    opt.Step = step;
    opt.DepthAxisOffset = offset_ ? offset_() : 0.0;
    return SegySampleCount(section_, opt, x);
}

// Like SampleCount, this delegates to SegyModelValueAt with the given step and the current offset;
// sample s lies at depth s × step.
double Tsgyfrm::ModelValueAt(std::int32_t s, double step, double x) const
{
    SegyExport opt;
    opt.Step = step;
    opt.DepthAxisOffset = offset_ ? offset_() : 0.0;
    return SegyModelValueAt(section_, opt, s, x);
}

Trectfrm::Trectfrm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Set rectangle"));
    setWindowFlag(Qt::Tool);
    auto *form = new QFormLayout(this);
    Edit1 = new QLineEdit;
    Edit2 = new QLineEdit;
    Edit3 = new QLineEdit;
    Edit4 = new QLineEdit;
    CheckBox2 = new QCheckBox(QStringLiteral("Insert topography"));
    form->addRow(QStringLiteral("Left"), Edit1);
    form->addRow(QStringLiteral("Top"), Edit2);
    form->addRow(QStringLiteral("Right"), Edit3);
    form->addRow(QStringLiteral("Bottom"), Edit4);
    form->addRow(CheckBox2);
}

void Trectfrm::keyPressEvent(QKeyEvent *e)
{
    // Enter applies the rectangle; without a handler it does nothing (the window has no buttons).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (EnterHandler)
            EnterHandler();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace qelt
