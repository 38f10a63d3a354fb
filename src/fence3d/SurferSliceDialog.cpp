#include "fence3d/SurferSliceDialog.h"

#include "numerics/supermath2d.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qelt
{

Tsrffrm::Tsrffrm(QWidget *owner) : QDialog(owner)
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
    SpinEdit1 = spin(10, 10000, 100, QStringLiteral("Grid dimension in X direction"),
                     QStringLiteral("X grid number"));
    SpinEdit2 = spin(10, 10000, 100, QStringLiteral("Grid dimension in Y direction"),
                     QStringLiteral("Y grid number"));
    SpinEdit3 = spin(1, 6, 3, QStringLiteral("Number of slices to plot"), QStringLiteral("XY slice number"));
    connect(SpinEdit3, &QSpinBox::valueChanged, this, [this](int n) { FillSliceDepths(n); });

    AdvStringGrid1 = new QTableWidget(0, 1, this);
    AdvStringGrid1->setHorizontalHeaderLabels({QStringLiteral("Depth")});
    AdvStringGrid1->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    AdvStringGrid1->horizontalHeader()->setStretchLastSection(true);
    AdvStringGrid1->setToolTip(QStringLiteral("Depth of sleces can be edited here"));

    CheckBox1 = new QCheckBox(QStringLiteral("3D"), this);
    CheckBox1->setChecked(true);
    CheckBox1->setToolTip(
        QStringLiteral("Check on for 3D fence from slices\nCheck off for separate slices on one sheet  "));
    Button1 = new QPushButton(QStringLiteral("Build"), this);
    Button1->setToolTip(QStringLiteral("Plot in surfer directly"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(AdvStringGrid1);
    layout->addWidget(CheckBox1);
    layout->addWidget(Button1);
}

void Tsrffrm::FillSliceDepths(int n)
{
    SliceDepths = qelt::FillSliceDepths(Span, n);
    AdvStringGrid1->setRowCount(int(SliceDepths.size()));
    QStringList numbers;
    for (std::size_t k = 0; k < SliceDepths.size(); ++k) {
        auto *item = new QTableWidgetItem(QString::fromStdString(FloatToTextAuto(0, 1, SliceDepths[k])));
        item->setTextAlignment(Qt::AlignCenter);
        AdvStringGrid1->setItem(int(k), 0, item);
        numbers << QString::number(k);
    }
    AdvStringGrid1->setVerticalHeaderLabels(numbers);
}

void Tsrffrm::Button1Click()
{
    QStringList texts;
    for (int r = 0; r < AdvStringGrid1->rowCount(); ++r)
        texts << (AdvStringGrid1->item(r, 0) ? AdvStringGrid1->item(r, 0)->text() : QString());
    SliceDepths = AcceptSliceDepths(texts, Span);
    accept();
}

} // namespace qelt
