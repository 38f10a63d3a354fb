// The main window under input no user means: huge or missing elevations and loop sizes reach
// the paint, a background rectangle hardly deeper than the relief, boreholes shown while idle,
// pictures saved as PNG, rectangle fields that are not numbers and saves without a model. The
// window must refuse with a message or draw, never fail and never loop.
#include "app/BackgroundCommands.h"
#include "app/BoreholeCommands.h"
#include "app/MainWindow.h"
#include "app/ModelExchangeCommands.h"
#include "app/PictureSettingsDialog.h"
#include "app/RectangleDialog.h"
#include "chart/PictureTool.h"
#include "common/MainWindowFixture.h"
#include "geology/BoreholeDrawing.h"
#include "linefiles/Boreholes.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace qelt;

namespace
{

struct BadInputWindow : MainWindowFixture {
    void SetUp() override
    {
        OpenExample();
        prompts.onDialog = [](QDialog &) { return int(QDialog::Accepted); };
    }
    // Paints the whole window into a picture, as the screen would.
    QImage paint()
    {
        QApplication::processEvents();
        QImage img(form->size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        form->render(&img);
        return img;
    }
};

} // namespace

TEST_F(BadInputWindow, HugeOrMissingElevationsAndLoopSizesAreDrawnNotThrown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const LineState good = form->Document().Line();
    for (double v : {3e9, -1e12, 1e30, nan, inf}) {
        SCOPED_TRACE(v);
        form->Document().Edit(Unannounced, [&](LineContents &contents) { contents.Line = good; });
        ASSERT_GE(form->Document().Line().ReliefValues.size(), 3u);
        form->Document().Edit(Unannounced, [&](LineContents &contents) {
            contents.Line.ReliefValues[2].im = v;
            contents.Line.Soundings[3].PosExtra = v;
            contents.Line.ArraySize = std::isnan(v) ? v : std::fabs(v);
        });
        EXPECT_NO_THROW({
            form->RefreshModelSection(false);
            form->DataChart().PlotObservedData();
            paint();
            // The section picture at another size, as a picture export draws it.
            section().resize(700, 500);
            section().RenderToImage();
        });
    }
}

TEST_F(BadInputWindow, BackgroundRectangleHardlyDeeperThanTheReliefKeepsThePicture)
{
    // A relief of 30 m, and a picture rectangle only a hair deeper than it.
    for (std::size_t i = 0; i < section().SurfaceDepths.size(); ++i)
        section().SurfaceDepths[i] = 30.0 * double(i) / double(section().SurfaceDepths.size() - 1);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString file = dir.filePath("bg.png");
    ASSERT_TRUE(picture.save(file));
    for (double extra : {1e-9, 1e-3, 0.0}) {
        SCOPED_TRACE(extra);
        EXPECT_NO_THROW(form->Background().LoadBackgroundImage(file, true, 0, 0, 400, 30.0 + extra));
        EXPECT_TRUE(section().BackgroundTool->active);
        EXPECT_LE(section().BackgroundTool->image().height(), 16 * picture.height());
        EXPECT_NO_THROW(paint());
    }
    // A rectangle well below the relief still gets the topography inserted.
    ASSERT_TRUE(form->Background().LoadBackgroundImage(file, true, 0, 0, 400, 130));
    EXPECT_EQ(section().BackgroundTool->image().height(), 30 + 30 * 30 / 100);
}

TEST_F(BadInputWindow, BoreholesShownWhileIdleDoNotRepaintWithoutEnd)
{
    geology::carotagedata b;
    b.Kind = 2;
    b.Title = "BH1";
    b.Position = 200;
    b.WidthPercent = 2;
    b.Points = {{0, 0}, {10, 0}, {10, 0}, {40, 0}};
    b.LayerColors = {255, 255, 65280, 65280};
    b.LayerPatterns = {1, 1, 2, 2};
    b.LayerTexts = {"sand", "sand", "clay", "clay"};
    BoreholeCommands &cmds = form->Boreholes();
    cmds.Boreholes = {b};
    cmds.CreateBoreholeSeries();
    cmds.RedrawBoreholes();
    // The pointer over a cell: every paint draws the colour bar's marker.
    section().HoverColumn = 5;
    section().HoverRow = 2;
    PaintCounter counter;
    section().installEventFilter(&counter);
    section().update();
    // The paint asked for arrives; one that asked for another paint would paint again in every
    // round of the event loop after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints >= 1; }, 10000)) << "the section was not painted";
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    section().removeEventFilter(&counter);
    EXPECT_LE(counter.paints, 3) << "no paint may ask for another paint";

    // A colour change still redraws the columns.
    const QImage before = paint();
    section().ColorMin /= 10;
    section().ColorMax /= 10;
    section().Redraw();
    section().update();
    EXPECT_NE(paint(), before);
}

TEST_F(BadInputWindow, AbsurdBoreholeDepthsAreRefusedAndHugeColumnsDrawnAtABoundedSize)
{
    geology::carotagedata b;
    b.Kind = 2;
    b.Title = "BH1";
    b.Position = 200;
    b.WidthPercent = 2;
    b.Points = {{0, 0}, {10, 0}, {10, 0}, {4e7, 0}};
    b.LayerColors = {255, 255, 65280, 65280};
    b.LayerPatterns = {1, 1, 2, 2};
    EXPECT_NE(geology::BoreholeListFault({b}), "");
    for (double width : {-1.0, 101.0, std::numeric_limits<double>::quiet_NaN()}) {
        geology::carotagedata w = b;
        w.Points[3].re = 40;
        w.WidthPercent = width;
        EXPECT_NE(geology::BoreholeListFault({w}), "") << width;
    }
    b.Points[3].re = 9e4; // deep but allowed: the picture stays bounded
    EXPECT_EQ(geology::BoreholeListFault({b}), "");
    BoreholeCommands &cmds = form->Boreholes();
    cmds.Boreholes = {b};
    cmds.CreateBoreholeSeries();
    cmds.RedrawBoreholes();
    // The column is far taller than any screen: its picture is painted at the bounded size and
    // shows the deep layer's colour (green, hatched), and the window draws it.
    const PictureTool *column = nullptr;
    for (const auto &tool : section().chart().tools())
        if (const auto *picture = dynamic_cast<const PictureTool *>(tool.get());
            picture && !picture->image().isNull())
            column = picture;
    ASSERT_NE(column, nullptr);
    const QImage &picture = column->image();
    EXPECT_EQ(picture.height(), geology::MaxColumnPictureSide);
    EXPECT_LE(picture.width(), geology::MaxColumnPictureSide);
    int green = 0;
    for (int y = picture.height() / 2; y < picture.height() / 2 + 64; ++y)
        for (int x = 0; x < picture.width(); ++x)
            green += picture.pixelColor(x, y) == QColor(Qt::green);
    EXPECT_GT(green, 0);
    EXPECT_FALSE(paint().isNull());
}

TEST_F(BadInputWindow, ModelPictureAsPngWritesOnlyTheNamedFile)
{
    const QString png = dir.filePath("model.png"), bmp = dir.filePath("model.bmp");
    QFile keep(bmp);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("a file of the user");
    keep.close();
    ASSERT_TRUE(form->Exports().ExportChartPicture(png, true));
    QImage written;
    ASSERT_TRUE(written.load(png, "PNG"));
    EXPECT_GT(written.width(), 100);
    QFile after(bmp);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray("a file of the user"));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.bmp", "*.png"}, QDir::Files),
              QStringList({"model.bmp", "model.png"}));
}

TEST_F(BadInputWindow, RectangleFieldsThatAreNotNumbersAreRefused)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString file = dir.filePath("bg.png");
    ASSERT_TRUE(picture.save(file));
    ASSERT_TRUE(form->Background().LoadBackgroundImage(file, false, 0, 0, 400, 100));
    const PointSeries &corners = *section().BackgroundSeries;
    const double x0 = corners.xValue(0);
    // "Change sizes" with a word in "Left".
    prompts.onDialog = [&](QDialog &d) {
        static_cast<RectangleDialog &>(d).LeftEdit->setText("left");
        return int(QDialog::Accepted);
    };
    form->Background().ChangeSizes();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().contains("\"Left\" is not a number")) << messages.back().toStdString();
    EXPECT_EQ(corners.xValue(0), x0);
    EXPECT_NE(corners.xValue(0), NoValue);
    // "Load background" likewise leaves the background where it was.
    messages.clear();
    prompts.onDialog = [&](QDialog &d) {
        static_cast<RectangleDialog &>(d).BottomEdit->setText("1,2,3");
        return int(QDialog::Accepted);
    };
    EXPECT_FALSE(form->Background().LoadBackgroundFile(file));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("\"Bottom\" is not a number"));
    EXPECT_EQ(corners.xValue(0), x0);
}

using BadInputWindowNoModel = MainWindowFixture;

TEST_F(BadInputWindowNoModel, SavingModelsWithoutAModelIsRefused)
{
    MainWindow &window = CreateWindow();
    for (int count : {5, -3, 0}) {
        messages.clear();
        EXPECT_FALSE(window.Exchange().SaveMod1dModels(dir.filePath("m.mod1d"), count));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "There is no model to save.");
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("m.mod1d")));
}
