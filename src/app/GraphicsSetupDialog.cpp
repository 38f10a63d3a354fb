#include "app/GraphicsSetupDialog.h"

#include "app/ColorComboBox.h"
#include "app/CurveSet.h"
#include "chart/ChartDialogs.h"
#include "chart/StyleText.h"
#include "numerics/supermath2d.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace qelt
{

TsetMG::TsetMG(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Graphics setup"));
    setWindowFlag(Qt::Tool);
    setModal(true);
    resize(330, 275);

    auto *grid = new QGridLayout(this);
    for (int i = 1; i <= 8; ++i) {
        abcColorComboBox[i] = new ColorComboBox(this);
        abcColorComboBox[i]->setObjectName(QStringLiteral("abcColorComboBox%1").arg(i));
        connect(abcColorComboBox[i], &ColorComboBox::colorChanged, this, [this] { ColorBoxChange(); });
    }

    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems(
        {QStringLiteral("Interpolate"), QStringLiteral("Constant"), QStringLiteral("Random")});
    ComboBox1->setToolTip(QStringLiteral("Sets way how colors assigned to graphics"));
    grid->addWidget(new QLabel(QStringLiteral("  Style")), 0, 0);
    grid->addWidget(ComboBox1, 0, 1, 1, 2);

    auto row = [&](int r, const QString &label, QCheckBox *&box, int colorIndex, const QString &hint) {
        auto *l = new QLabel(label);
        box = new QCheckBox(this);
        box->setToolTip(QStringLiteral("Apply"));
        abcColorComboBox[colorIndex]->setToolTip(hint);
        grid->addWidget(l, r, 0);
        grid->addWidget(box, r, 1);
        grid->addWidget(abcColorComboBox[colorIndex], r, 2);
        return l;
    };
    row(1, QStringLiteral("          Line"), CheckBox1, 5, QStringLiteral("Lines color"));
    row(2, QStringLiteral("          Pointer"), CheckBox2, 6, QStringLiteral("Pointers filling color"));
    BorderLabel =
        row(3, QStringLiteral("          Border"), CheckBox3, 7, QStringLiteral("Color of pointer border"));
    // The border row is kept but not shown.
    for (QWidget *w : {static_cast<QWidget *>(BorderLabel), static_cast<QWidget *>(CheckBox3),
                       static_cast<QWidget *>(abcColorComboBox[7])})
        w->setVisible(false);

    CheckBox4 = new QCheckBox(
        QStringLiteral("          Stepped                                    Numb steps"), this);
    CheckBox4->setToolTip(QStringLiteral("Interpolated or stepped mode"));
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(2, 20);
    SpinEdit1->setValue(4);
    SpinEdit1->setToolTip(QStringLiteral("Number of steps in color palette"));
    grid->addWidget(CheckBox4, 4, 0, 1, 2);
    grid->addWidget(SpinEdit1, 4, 2);

    GroupBox9 = new QGroupBox(QStringLiteral(" Palette"), this);
    GroupBox9->setToolTip(QStringLiteral("Colors for  interpolate palette"));
    auto *pal = new QGridLayout(GroupBox9);
    FirstColorLabel = new QLabel(QStringLiteral("  Min color"));
    pal->addWidget(FirstColorLabel, 0, 0);
    pal->addWidget(abcColorComboBox[1], 0, 1);
    pal->addWidget(abcColorComboBox[8], 0, 1);
    const char *labels[3] = {"  1/3 color", "  2/3 color", "  Max color"};
    for (int i = 0; i < 3; ++i) {
        PaletteLabels[i] = new QLabel(QString::fromLatin1(labels[i]));
        pal->addWidget(PaletteLabels[i], i + 1, 0);
        pal->addWidget(abcColorComboBox[i + 2], i + 1, 1);
    }
    grid->addWidget(GroupBox9, 5, 0, 1, 3);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Options"));
    SpeedButton1->setToolTip(QStringLiteral("Addition graphic settings"));
    Button2 = new QPushButton(QStringLiteral("Default"), this);
    Button3 = new QPushButton(QStringLiteral("Close"), this);
    grid->addWidget(SpeedButton1, 6, 0);
    grid->addWidget(Button2, 6, 1);
    grid->addWidget(Button3, 6, 2);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int) { ComboBox1Change(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    connect(CheckBox3, &QCheckBox::clicked, this, [this] { CheckBox3Click(); });
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { CheckBox4Click(); });
    connect(SpinEdit1, &QSpinBox::textChanged, this, [this] { SpinEdit1Change(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
}

void TsetMG::ShowSetup(multigraph &set, QWidget *parent)
{
    TsetMG dialog(parent);
    dialog.Multigraph = &set;
    dialog.LoadFromMultigraph();
    dialog.Ask().RunDialog(dialog);
}

void TsetMG::LoadFromMultigraph()
{
    if (!Multigraph)
        return;
    const multigraph &m = *Multigraph;
    const QSignalBlocker b0(ComboBox1), b4(SpinEdit1);
    ComboBox1->setCurrentIndex(m.ColorMode >= 0 && m.ColorMode <= 2 ? m.ColorMode : 0);
    CheckBox1->setChecked(m.UniformLineColor);
    CheckBox2->setChecked(m.UniformPointerFill);
    CheckBox3->setChecked(m.UniformPointerBorder);
    CheckBox4->setChecked(!m.Continuous);
    SpinEdit1->setValue(m.StepCount);
    for (int i = 0; i < 4; ++i)
        abcColorComboBox[i + 1]->setColor(m.PaletteColors[std::size_t(i)]);
    abcColorComboBox[5]->setColor(m.LineColor);
    abcColorComboBox[6]->setColor(m.PointerFillColor);
    abcColorComboBox[7]->setColor(m.PointerBorderColor);
    abcColorComboBox[8]->setColor(m.ConstantColor);
    if (!isVisible()) {
        ComboBox1Change();
        CheckBox1Click();
        CheckBox2Click();
        CheckBox3Click();
    }
}

void TsetMG::StoreToMultigraph()
{
    if (!Multigraph)
        return;
    multigraph &m = *Multigraph;
    m.ColorMode = ComboBox1->currentIndex();
    m.UniformLineColor = CheckBox1->isChecked();
    m.UniformPointerFill = CheckBox2->isChecked();
    m.UniformPointerBorder = CheckBox3->isChecked();
    m.Continuous = !CheckBox4->isChecked();
    m.StepCount = SpinEdit1->value();
    for (int i = 0; i < 4; ++i)
        m.PaletteColors[std::size_t(i)] = abcColorComboBox[i + 1]->color();
    m.LineColor = abcColorComboBox[5]->color();
    m.PointerFillColor = abcColorComboBox[6]->color();
    m.PointerBorderColor = abcColorComboBox[7]->color();
    m.ConstantColor = abcColorComboBox[8]->color();
}

void TsetMG::ApplyLive()
{
    if (!isVisible() || !Multigraph)
        return;
    StoreToMultigraph();
    Multigraph->Rebuild();
    Edited();
}

void TsetMG::EnableByMode()
{
    const int mode = ComboBox1->currentIndex();
    GroupBox9->setEnabled(mode != 2);
    for (int i = 1; i <= 4; ++i) {
        abcColorComboBox[i]->setVisible(mode != 1);
        abcColorComboBox[i]->setEnabled(mode == 0);
    }
    abcColorComboBox[8]->setVisible(mode == 1);
    for (QLabel *l : PaletteLabels)
        l->setVisible(mode != 1);
    FirstColorLabel->setText(mode == 1 ? QStringLiteral("  Color") : QStringLiteral("  Min color"));
    CheckBox4->setEnabled(mode == 0);
    SpinEdit1->setEnabled(mode == 0 && CheckBox4->isChecked());
}

void TsetMG::ComboBox1Change()
{
    EnableByMode();
    ApplyLive();
}

void TsetMG::CheckBox1Click()
{
    abcColorComboBox[5]->setEnabled(CheckBox1->isChecked());
    ApplyLive();
}

void TsetMG::CheckBox2Click()
{
    abcColorComboBox[6]->setEnabled(CheckBox2->isChecked());
    ApplyLive();
}

void TsetMG::CheckBox3Click()
{
    abcColorComboBox[7]->setEnabled(CheckBox3->isChecked());
    ApplyLive();
}

void TsetMG::CheckBox4Click()
{
    SpinEdit1->setEnabled(CheckBox4->isChecked() && CheckBox4->isEnabled());
    ApplyLive();
}

void TsetMG::ColorBoxChange()
{
    ApplyLive();
}

void TsetMG::SpinEdit1Change()
{
    // Only a number in the box changes the steps.
    const double v = TextToFloatChecked(SpinEdit1->text().toStdString(), true, 0, 0);
    if (v == NoValue)
        return;
    ApplyLive();
}

void TsetMG::Button2Click()
{
    if (!Multigraph)
        return;
    Multigraph->TextToSettings(Multigraph->DefaultSettingsText);
    Multigraph->StyleText = Multigraph->DefaultStyleText;
    Multigraph->Rebuild();
    Edited();
    LoadFromMultigraph();
    const QSignalBlocker block(this);
    EnableByMode();
    abcColorComboBox[5]->setEnabled(CheckBox1->isChecked());
    abcColorComboBox[6]->setEnabled(CheckBox2->isChecked());
    abcColorComboBox[7]->setEnabled(CheckBox3->isChecked());
}

void TsetMG::Button3Click()
{
    if (Multigraph)
        Multigraph->Rebuild();
    accept();
}

void TsetMG::SpeedButton1Click()
{
    if (!Multigraph || Multigraph->Series.empty() || !Multigraph->Series.front())
        return;
    LineSeries &first = *Multigraph->Series.front();
    EditSingleSeries(Ask(), this, first);
    Multigraph->LineColor = first.LinePen.color == ColorDefault ? first.SeriesColor : first.LinePen.color;
    Multigraph->PointerFillColor = first.pointer.brush.color;
    Multigraph->PointerBorderColor = first.pointer.pen.color;
    abcColorComboBox[5]->setColor(Multigraph->LineColor);
    abcColorComboBox[6]->setColor(Multigraph->PointerFillColor);
    abcColorComboBox[7]->setColor(Multigraph->PointerBorderColor);
    Multigraph->StyleText = SeriesToText(&first);
    Multigraph->Rebuild();
    Edited();
}

void TsetMG::Edited()
{
    if (Multigraph && Multigraph->OnStyleEdited)
        Multigraph->OnStyleEdited(*Multigraph);
}

} // namespace qelt
