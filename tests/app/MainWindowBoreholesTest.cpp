// The main window's boreholes: loading, shifting, sizing and removing, drawn on the section.
#include "app/MainWindowBoreholes.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "common/MainWindowFixture.h"
#include "common/TestFigures.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qelt;

using MainWindowBoreholes = MainWindowFixture;

TEST_F(MainWindowBoreholes, LoadShiftWidthAndRemove)
{
    OpenExample();
    TForm1 &form = *this->form;
    BoreholeCommands &cmds = form.Boreholes();
    EXPECT_EQ(cmds.Menu()->title(), "Borehole");

    // A lithology column at 200 m and a log at 500 m.
    geology::carotagedata lith;
    lith.Kind = 2;
    lith.Position = 200;
    lith.WidthPercent = 2;
    lith.LayerBottoms = {20, 50, 90};
    lith.LayerColors = {0x00FFFF, 0x00FF00, 0x0000FF};
    lith.LayerPatterns = {0, 2, 6};
    lith.LayerTexts = {"soil", "sand", "clay"};
    geology::carotagedata log;
    log.Position = 500;
    log.Points = {{0, 10}, {30, 20}, {60, 15}, {90, 30}};
    geology::arcar list{lith, log};
    const QString file = dir.filePath("holes.crt");
    geology::WriteCarotageFile(file, list);

    prompts.files = {file};
    std::vector<QString> asked;
    QString answer = "10";
    prompts.onText = [&](const QString &caption, const QString &, const QString &) -> std::optional<QString> {
        asked.push_back(caption);
        return answer;
    };
    cmds.Carotage1Click();
    ASSERT_TRUE(messages.empty());
    ASSERT_EQ(cmds.Boreholes.size(), 2u);
    EXPECT_EQ(asked.back(), "Set boreholes shift");
    EXPECT_EQ(cmds.Boreholes[0].Position, 210);
    EXPECT_EQ(cmds.Boreholes[0].Points.size(), 6u); // in the point form
    const double width = cmds.Boreholes[0].ColumnRight - cmds.Boreholes[0].ColumnLeft;
    EXPECT_GT(width, 0);

    answer = "10"; // outside 0.05 .. 5: nothing changes
    cmds.Boreholeswidth1Click();
    EXPECT_EQ(cmds.Boreholes[0].WidthPercent, 2);
    answer = "4";
    cmds.Boreholeswidth1Click();
    EXPECT_EQ(cmds.Boreholes[1].WidthPercent, 4);
    EXPECT_NEAR(cmds.Boreholes[0].ColumnRight - cmds.Boreholes[0].ColumnLeft, 2 * width, 1e-9);
    SaveTestFigure(form.grab(), QStringLiteral("qelt-main-boreholes.png"));

    cmds.Removeboreholes1Click();
    EXPECT_TRUE(cmds.Boreholes.empty());
    cmds.RedrawBoreholes(); // nothing to draw
}
