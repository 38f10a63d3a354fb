/*
 * The window turns its depth-step and logarithm fields into a SegyExport options struct, asks for
 * a file name through prompts_, and passes the options to the free WriteSegy. offset_ is called
 * each time options are built, so the depth-axis offset in effect at that moment is used.
 * SampleCount and ModelValueAt build the same options from given arguments instead of the fields.
 */
#include "app/SegyExportDialog.h"

#include "app/ExportFiles.h"
#include "linefiles/Mod2dFile.h"
#include "numerics/Numerics.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace qelt
{

SegyExportDialog::SegyExportDialog(const ModelSection &section, std::function<double()> depthAxisOffset,
                                   QWidget *parent)
    : QDialog(parent), section_(section), offset_(std::move(depthAxisOffset))
{
    setWindowTitle(QStringLiteral("SegY export"));
    auto *form = new QFormLayout(this);
    DepthStepEdit = new QLineEdit(QStringLiteral("0.1"));
    LogarithmsCheck = new QCheckBox(QStringLiteral("Logarithms"));
    XyCoordinatesCheck = new QCheckBox(QStringLiteral("XY coordinates"));
    OkButton = new QPushButton(QStringLiteral("Ok"));
    form->addRow(QStringLiteral("Depth step, meters"), DepthStepEdit);
    form->addRow(LogarithmsCheck);
    form->addRow(XyCoordinatesCheck);
    form->addRow(OkButton);
    connect(OkButton, &QPushButton::clicked, this, [this] { SaveFromDialog(); });
}

void SegyExportDialog::SaveFromDialog()
{
    const QString name = prompts_->SaveFileName(QString(), QString(), QStringLiteral("SEGY files (*.sgy)"));
    // An empty name means the user cancelled, and the window stays open.
    if (name.isEmpty())
        return;
    // The window closes only after a successful write, so after a failure the user can change the
    // settings and try again.
    if (WriteSegy(WithExtension(name, QStringLiteral(".sgy"))))
        accept();
}

bool SegyExportDialog::WriteSegy(const QString &fileName)
{
    SegyExport opt;
    opt.Step = TextToFloatChecked(DepthStepEdit->text().toStdString(), false, 0, 0);
    opt.Logarithms = LogarithmsCheck->isChecked();
    // Without an offset function the depth axis is not shifted.
    opt.DepthAxisOffset = offset_ ? offset_() : 0.0;
    std::string why;
    // The qualified name calls the free function, not this member of the same name. Its refusal
    // reason comes back in why.
    if (qelt::WriteSegy(fileName, section_, opt, &why))
        return true;
    prompts_->Tell(MessageKind::Warning, QStringLiteral("SegY export"),
                   QStringLiteral("The SEG-Y file was not written.\n%1").arg(QString::fromStdString(why)));
    return false;
}

std::int32_t SegyExportDialog::SampleCount(double step, double x) const
{
    SegyExport opt;
    opt.Step = step;
    opt.DepthAxisOffset = offset_ ? offset_() : 0.0;
    return SegySampleCount(section_, opt, x);
}

double SegyExportDialog::ModelValueAt(std::int32_t s, double step, double x) const
{
    SegyExport opt;
    opt.Step = step;
    opt.DepthAxisOffset = offset_ ? offset_() : 0.0;
    return SegyModelValueAt(section_, opt, s, x);
}

} // namespace qelt
