/*
 * Builds the slice dialog's widgets and keeps the depth table in step with Span. The caller must
 * set Span before changing the slice count or calling FillSliceDepths, since both read it.
 * Changing the count refills the table with evenly spaced depths. Build reads the edited texts
 * back into SliceDepths through AcceptSliceDepths and accepts the dialog. The caller then reads
 * the spins, the 3D box and SliceDepths.
 */
#include "fence3d/SurferSliceDialog.h"

#include "numerics/Numerics.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qelt
{

SurferSliceDialog::SurferSliceDialog(QWidget *owner) : QDialog(owner)
{
    setWindowFlag(Qt::Tool);
    auto *form = new QFormLayout;
    auto spin = [&](int lo, int hi, int value, const QString &hint, const QString &label) {
        auto *s = new QSpinBox(this);
        s->setRange(lo, hi);
        s->setValue(value);
        s->setToolTip(hint);
        form->addRow(label, s);
        return s;
    };
    ColumnsSpin = spin(10, 10000, 100, QStringLiteral("Grid dimension in X direction"),
                       QStringLiteral("X grid number"));
    RowsSpin = spin(10, 10000, 100, QStringLiteral("Grid dimension in Y direction"),
                    QStringLiteral("Y grid number"));
    SliceCountSpin =
        spin(1, 6, 3, QStringLiteral("Number of slices to plot"), QStringLiteral("XY slice number"));
    // valueChanged fires only on a change, so the starting count of 3 does not fill the table; it
    // stays empty until FillSliceDepths is called.
    connect(SliceCountSpin, &QSpinBox::valueChanged, this, [this](int n) { FillSliceDepths(n); });

    DepthTable = new QTableWidget(0, 1, this);
    DepthTable->setHorizontalHeaderLabels({QStringLiteral("Depth")});
    DepthTable->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DepthTable->horizontalHeader()->setStretchLastSection(true);
    DepthTable->setToolTip(QStringLiteral("Depth of sleces can be edited here"));

    ThreeDCheck = new QCheckBox(QStringLiteral("3D"), this);
    ThreeDCheck->setChecked(true);
    ThreeDCheck->setToolTip(
        QStringLiteral("Check on for 3D fence from slices\nCheck off for separate slices on one sheet  "));
    BuildButton = new QPushButton(QStringLiteral("Build"), this);
    BuildButton->setToolTip(QStringLiteral("Plot in surfer directly"));
    connect(BuildButton, &QPushButton::clicked, this, [this] { AcceptDepths(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(DepthTable);
    layout->addWidget(ThreeDCheck);
    layout->addWidget(BuildButton);
}

void SurferSliceDialog::FillSliceDepths(int n)
{
    // The qualified name reaches the free function, which this member shares its name with.
    SliceDepths = qelt::FillSliceDepths(Span, n);
    DepthTable->setRowCount(int(SliceDepths.size()));
    QStringList numbers;
    for (std::size_t k = 0; k < SliceDepths.size(); ++k) {
        auto *item = new QTableWidgetItem(QString::fromStdString(FloatToTextAuto(0, 1, SliceDepths[k])));
        item->setTextAlignment(Qt::AlignCenter);
        DepthTable->setItem(int(k), 0, item);
        // Row headers are numbered from 0.
        numbers << QString::number(k);
    }
    DepthTable->setVerticalHeaderLabels(numbers);
}

void SurferSliceDialog::AcceptDepths()
{
    QStringList texts;
    // A row without an item is read as empty text, which AcceptSliceDepths drops. The dialog is
    // accepted even when no depth survives.
    for (int r = 0; r < DepthTable->rowCount(); ++r)
        texts << (DepthTable->item(r, 0) ? DepthTable->item(r, 0)->text() : QString());
    SliceDepths = AcceptSliceDepths(texts, Span);
    accept();
}

} // namespace qelt
