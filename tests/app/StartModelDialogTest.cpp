// "Start model and constraints" on the main window: opening on the section, table edits, the
// layer count, and "Apply" writing the model into every column.
#include "app/StartModelDialog.h"
#include "app/MainWindow.h"
#include "chart/ChartView.h"
#include "chart/Series.h"
#include "common/MainWindowFixture.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <cmath>

#include <gtest/gtest.h>

#include "common/TestFigures.h"
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace qelt;

namespace
{

using StartModelDialogTest = MainWindowFixture;

TEST_F(StartModelDialogTest, OpenEditAndApplyOnTheMainSection)
{
    MainWindow &window = CreateWindow();
    ModelSectionView *section = window.SectionView();
    section->CreateModel({0, 10, 20, 30, 40}, {0, 5, 10, 20, 40}, 100, {});
    // A conductive lower half with some spread across the columns.
    for (std::size_t c = 0; c < section->Values[0].size(); ++c)
        for (std::size_t r = 0; r < section->Values[0][c].size(); ++r)
            section->Values[0][c][r] = r < 2 ? 100.0 * (1 + c) : 5.0 + c;
    window.Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Inversion.InversionParamMin = 10;
        contents.Inversion.InversionParamMax = 100000;
    });

    auto *dialog = new StartModelDialog(&window);
    int runs = 0;
    prompts.onDialog = [&](QDialog &shown) {
        auto &d = dynamic_cast<StartModelDialog &>(shown);
        EXPECT_EQ(&d, dialog) << "the dialog kept with the window";
        ++runs;
        // Opened with one layer; two layers with the boundary at 10 m, values 200 and 8 with
        // limits on the lower one.
        EXPECT_EQ(d.LayerTable->rowCount(), 1);
        EXPECT_EQ(d.ValueCurve->count(), 2);
        d.LayerTable->setCurrentCell(0, 1);
        d.LayerCountSpin->setValue(2);
        EXPECT_EQ(d.LayerTable->rowCount(), 2);
        EXPECT_EQ(d.LayerTable->item(1, ColThickness)->text(), QStringLiteral("*"));
        // Typing into the table: a refused value gets its old text back.
        const QString before = d.LayerTable->item(0, ColThickness)->text();
        d.LayerTable->item(0, ColThickness)->setText(QStringLiteral("0"));
        EXPECT_EQ(d.LayerTable->item(0, ColThickness)->text(), before);
        d.LayerTable->item(1, ColDepth)->setText(QStringLiteral("10"));
        EXPECT_EQ(d.LayerTable->item(0, ColThickness)->text(),
                  QStringLiteral("10")); // whole numbers without a point
        d.LayerTable->item(0, ColValue)->setText(QStringLiteral("200"));
        d.LayerTable->item(0, ColMin)->setText(QStringLiteral("none")); // no limits above
        EXPECT_EQ(d.LayerTable->item(0, ColMax)->text(), QStringLiteral("*"));
        d.LayerTable->item(1, ColValue)->setText(QStringLiteral("8"));
        d.LayerTable->item(1, ColMin)->setText(QStringLiteral("2"));
        d.LayerTable->item(1, ColMax)->setText(QStringLiteral("20"));
        d.resize(900, 600);
        SaveTestFigure(d.grab(), QStringLiteral("start-model-dialog.png"));

        // Dragging on the chart: the lower layer's value line from 8 to about 12, then its top
        // boundary from 10 m to about 15 m; a drag of the value beyond its maximum is not taken.
        Chart &chart = d.ModelChart->chart();
        const AxisScale &xs = chart.bottomAxis().scale, &zs = chart.leftAxis().scale;
        auto px = [&](double v, double z) {
            return QPoint(int(std::lround(xs.ValueToPos(v))), int(std::lround(zs.ValueToPos(z))));
        };
        chart.mouseEvent(MouseKind::Down, Qt::LeftButton, {}, px(8, 25));
        EXPECT_EQ(d.DragKind, 0);
        EXPECT_EQ(d.DragIndex, 1);
        chart.mouseEvent(MouseKind::Move, Qt::NoButton, {}, px(12, 25));
        EXPECT_NEAR(d.Model.StartLayerValues[1], 12, 0.5);
        chart.mouseEvent(MouseKind::Move, Qt::NoButton, {}, px(40, 25));
        EXPECT_NEAR(d.Model.StartLayerValues[1], 12, 0.5);
        chart.mouseEvent(MouseKind::Up, Qt::LeftButton, {}, px(40, 25));
        EXPECT_EQ(d.DragKind, -1);
        chart.mouseEvent(MouseKind::Down, Qt::LeftButton, {}, px(100, 10));
        EXPECT_EQ(d.DragKind, 1);
        chart.mouseEvent(MouseKind::Move, Qt::NoButton, {}, px(100, 15));
        chart.mouseEvent(MouseKind::Up, Qt::LeftButton, {}, px(100, 15));
        EXPECT_NEAR(d.Model.StartLayerDepths[1], 15, 0.5);
        EXPECT_EQ(d.LayerTable->item(1, ColDepth)->text().toStdString(),
                  FloatToTextAuto(1, 1, d.Model.StartLayerDepths[1]));
        // Back to round numbers for the checks below.
        d.LayerTable->item(1, ColDepth)->setText(QStringLiteral("10"));
        d.LayerTable->item(1, ColValue)->setText(QStringLiteral("8"));
        d.ApplyToSection();
        return d.result();
    };
    OpenStartModelDialog(window.Commands());
    ASSERT_EQ(runs, 1);
    for (const arofdoubleM &column : section->Values[0]) {
        EXPECT_DOUBLE_EQ(column[0], 200);
        EXPECT_DOUBLE_EQ(column[1], 200);
        EXPECT_NEAR(column[2], 8, 1e-12);
        EXPECT_NEAR(column[3], 8, 1e-12);
    }
    EXPECT_EQ(window.Document().Inversion().InversionParamMin, 2);
    EXPECT_EQ(window.Document().Inversion().InversionParamMax, 100000);

    // Closing without "Apply" changes nothing.
    prompts.onDialog = [](QDialog &shown) {
        auto &d = dynamic_cast<StartModelDialog &>(shown);
        d.LayerCountSpin->setValue(3);
        return int(QDialog::Rejected);
    };
    OpenStartModelDialog(window.Commands());
    EXPECT_DOUBLE_EQ(section->Values[0][0][0], 200);
}

} // namespace

TEST_F(StartModelDialogTest, TheLimitsFieldTakesNoPaste)
{
    MainWindow &window = CreateWindow();
    StartModelDialog dialog(&window);
    dialog.show();
    QApplication::clipboard()->setText(QStringLiteral("12345"));
    dialog.LimitsEdit->setText(QStringLiteral("10"));
    dialog.LimitsEdit->setFocus();
    QApplication::processEvents();
    QTest::keySequence(dialog.LimitsEdit, QKeySequence::Paste);
    QTest::keyClick(dialog.LimitsEdit, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(dialog.LimitsEdit->text(), QStringLiteral("10"));
    QTest::keyClicks(dialog.LimitsEdit, QStringLiteral("5"));
    EXPECT_EQ(dialog.LimitsEdit->text(), QStringLiteral("105")) << "typing still works";
}
