// Imported models and data overlays: the "Import" point series, MOD2D and layered imports into
// view-only windows, and the scale matching of an import window.
#include "common/MainWindowFixture.h"
#include "common/TestFigures.h"

#include "app/ImportWindow.h"
#include "chart/Chart.h"
#include "chart/Series.h"
#include "contour/PseudoSection2d.h"
#include "linefiles/LayFile.h"
#include "modelsection/ModelSectionView.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

using namespace qelt;

namespace
{

// Writes the raw bytes of text to the named file. The ASSERT only leaves this helper, not the
// calling test, so a caller reading the file afterwards meets a missing or empty file.
void WriteText(const QString &name, const std::string &text)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
}

// A MOD2D model over x0 .. x1 with the given parameters (2 columns, 2 rows each).
std::string Mod2dText(double x0, double x1, const std::vector<std::string> &names)
{
    // std::to_string prints six decimals, so Mod2dText(0, 800, ...) gives the x grid "0.000000
    // 400.000000 800.000000". That text is what the grid test further down searches for. Three x
    // and three z nodes make two cells in each direction.
    std::string t =
        "software: QeltTEM2d\nunits: m\ntopoc: 0\nx_grid:\n" + std::to_string(x0) + " " +
        std::to_string((x0 + x1) / 2) + " " + std::to_string(x1) +
        "\nz_grid:\n0 50 150\ntopo_grid:\n0 0 0\ntopo_shift: 0\nparamnumb: " + std::to_string(names.size()) +
        "\n";
    // k is the 1-based parameter number used in every key. Only the first parameter is
    // logarithmic. Every parameter gets the colour range 1 1000 and the same two value rows, so
    // the first range in the text is always parameter 1's.
    for (size_t p = 0; p < names.size(); ++p) {
        const std::string k = std::to_string(p + 1);
        t += "paramname " + k + " : " + names[p] + "\nislog " + k + " : " + (p == 0 ? "yes" : "no") +
             "\nminmaxCS " + k + " : 1 1000\nparamvalues " + k + " :\n10 100\n1000 50\n";
    }
    return t;
}

// The header "0 0 300 5" gives a bottom depth of 300 and a display offset of 5. Each "bound" block
// is followed by a position line, a depth line and then parameter lines. Each parameter name has a
// fixed slot: rho is 0, eta is 1, vs is 5.
TEST(LayFile, KeysAreLookedForInTheirOrder)
{
    const std::vector<std::string> lines = {"QeltLay model", "comment",         "units m",   "2",
                                            "0 0 300 5",     "bound 1",         "0 100 200", "0 2 4",
                                            "rho 10 20 30",  "vs 1 2 3",        "bound 2",   "0 100 200",
                                            "50 60 70",      "eta 0.1 0.2 0.3", "rho 5 6 7"};
    LayModel m;
    ASSERT_TRUE(ParseLayFile(lines, m, false));
    ASSERT_EQ(m.Layers.size(), 2u);
    EXPECT_EQ(m.Names[0], "rho");
    EXPECT_EQ(m.Names[5], "vs");
    EXPECT_EQ(m.Names[1], "eta");
    EXPECT_DOUBLE_EQ(m.BottomDepth, 300);
    EXPECT_DOUBLE_EQ(m.DisplayOffset, 5);
    EXPECT_EQ(m.Layers[0].Values[0], (arofdoubleM{10, 20, 30}));
    EXPECT_EQ(m.Layers[0].Values[5], (arofdoubleM{1, 2, 3}));
    // Boundary points hold the position in re and the depth in im. Here that is the third depth,
    // 70, of block 2.
    EXPECT_EQ(m.Layers[1].Boundary[2].im, 70);
    // In the second block "eta" came first: the later "rho" line is lost.
    EXPECT_TRUE(m.Layers[1].Values[0].empty());
    EXPECT_EQ(m.Layers[1].Values[1], (arofdoubleM{0.1, 0.2, 0.3}));

    // Kilometres become metres.
    std::vector<std::string> km = lines;
    km[2] = "units km";
    // The same model object is parsed into again, so the km results replace the m ones. Every
    // length is scaled by 1000: 300 becomes 300000, and position 100 becomes 100000.
    ASSERT_TRUE(ParseLayFile(km, m, false));
    EXPECT_DOUBLE_EQ(m.BottomDepth, 300000);
    EXPECT_DOUBLE_EQ(m.Layers[0].Boundary[1].re, 100000);
}

// The good file shows the loose forms the parser accepts: a lowercase signature, an empty comment,
// and a bare "m" as units. Each case below breaks exactly one line of it.
TEST(LayFile, BrokenFilesAreRefused)
{
    const std::vector<std::string> good = {"qeltlay", "",      "m",   "1",        "0 0 300 0",
                                           "bound",   "0 100", "0 2", "rho 10 20"};
    LayModel m;
    ASSERT_TRUE(ParseLayFile(good, m, false));
    const struct {
        const char *what;
        size_t line;
        const char *text;
    } cases[] = {{"no signature", 0, "layers"},
                 {"short header", 4, "0 0 300"},
                 {"short z line", 7, "0"},
                 {"parameter count", 8, "rho 10 20 30"},
                 {"more boundaries announced", 3, "2"}};
    for (const auto &c : cases) {
        std::vector<std::string> bad = good;
        bad[c.line] = c.text;
        std::string why;
        // A refusal must always come with a reason, not just a false return.
        EXPECT_FALSE(ParseLayFile(bad, m, false, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// Values a layered file cannot put into a section are refused with the line and the value:
// resistivities that are not positive or are denormal, values, positions and depths of 1e308.
TEST(LayFile, ValuesOutOfRangeAreRefusedWithTheirLine)
{
    const std::vector<std::string> good = {"qeltlay", "",      "m",   "1",         "0 0 300 0",
                                           "bound",   "0 100", "0 2", "rho 10 20", "vs 1 2"};
    LayModel m;
    ASSERT_TRUE(ParseLayFile(good, m, false));
    const struct {
        size_t line;
        const char *text;
        // The value as it appears in the reason text. 4.9e-324 is printed with six significant
        // digits as 4.94066e-324. Huge values are matched by their exponent only.
        const char *named; // the value as the reason names it
    } cases[] = {
        {8, "rho 10 0", "0"},         {8, "rho -5 20", "-5"},     {8, "rho 4.9e-324 20", "4.94066e-324"},
        {8, "rho 10 1e308", "e+308"}, {9, "vs 1e300 2", "e+300"}, {4, "0 0 -1e300 0", "e+300"},
        {6, "0 1e308", "e+308"},      {7, "0 -1e308", "e+308"},   {4, "0 0 300 1e308", "e+308"}};
    for (const auto &c : cases) {
        std::vector<std::string> bad = good;
        bad[c.line] = c.text;
        std::string why;
        EXPECT_FALSE(ParseLayFile(bad, m, false, &why)) << c.text;
        EXPECT_NE(why.find("Line " + std::to_string(c.line + 1) + ":"), std::string::npos)
            << c.text << ": " << why;
        EXPECT_NE(why.find(c.named), std::string::npos) << c.text << ": " << why;
    }
}

// Each test starts with the example line open and its mesh applied, so the main section has a
// distance range for import windows to match.
struct ImportWindowTest : MainWindowFixture {
    void SetUp() override
    {
        OpenWindow();
        OpenApplyingMesh(*form, ExampleLinePath());
    }
    void TearDown() override
    {
        // Removing imported data after every test keeps an import series from one test out of the
        // count of the next.
        form->Imports().RemoveImportedData();
        QApplication::processEvents();
    }
    // Counts the data chart's series titled "Import". A second import of the same file must reuse
    // the existing series rather than add one.
    int ImportSeriesCount()
    {
        int n = 0;
        for (const auto &s : form->DataChartView()->chart().series())
            n += s->title == QStringLiteral("Import") ? 1 : 0;
        return n;
    }
};

TEST_F(ImportWindowTest, PointFileImportedTwiceKeepsOneSeriesWithTheUsersStyle)
{
    const QString points = dir.filePath("profile.dat");
    // The header "x y" and "not a point" are skipped, leaving 3 points. The file name labels the
    // points, checked on the last one, index 2.
    WriteText(points, "x y\n0 12\n100 15.5\nnot a point\n200 11\n");
    form->Imports().ImportModelData(points);
    ASSERT_NE(form->Imports().ImportPoints, nullptr);
    EXPECT_EQ(form->Imports().ImportPoints->count(), 3);
    EXPECT_EQ(form->Imports().ImportPoints->pointLabel(2), QStringLiteral("profile.dat"));
    EXPECT_TRUE(form->Imports().ImportPoints->active);
    EXPECT_TRUE(form->DataChartView()->chart().rightAxis().visible);
    // The user's colour is set before the second import. Keeping it proves the series was updated
    // in place, not rebuilt.
    form->Imports().ImportPoints->SeriesColor = 0x00A000; // the user's colour
    form->Imports().ImportModelData(points);
    EXPECT_EQ(ImportSeriesCount(), 1);
    EXPECT_EQ(form->Imports().ImportPoints->SeriesColor, 0x00A000);

    // One usable line, or none, changes nothing and says why.
    WriteText(dir.filePath("one.dat"), "5 6\n");
    WriteText(dir.filePath("none.dat"), "x y\nnot a point\n");
    Series *before = form->Imports().ImportPoints;
    messages.clear();
    form->Imports().ImportModelData(dir.filePath("one.dat"));
    form->Imports().ImportModelData(dir.filePath("none.dat"));
    EXPECT_EQ(form->Imports().ImportPoints, before);
    EXPECT_EQ(form->Imports().ImportPoints->count(), 3);
    EXPECT_EQ(
        messages,
        (std::vector<QString>{
            QStringLiteral("The file %1 could not be used: it holds only one line with two numbers (a "
                           "position and a value); at least two are needed.")
                .arg(QDir::toNativeSeparators(dir.filePath("one.dat"))),
            QStringLiteral("The file %1 could not be used: it holds no line with two numbers (a position "
                           "and a value).")
                .arg(QDir::toNativeSeparators(dir.filePath("none.dat")))}));

    // With the pseudo-section shown the points are there but hidden, and so is the right axis.
    form->DataChart().PseudoSectionItem->trigger();
    form->Imports().ImportModelData(points);
    EXPECT_FALSE(form->Imports().ImportPoints->active);
    EXPECT_FALSE(form->DataChartView()->chart().rightAxis().visible);

    form->Imports().RemoveImportedData();
    EXPECT_EQ(form->Imports().ImportPoints, nullptr);
    EXPECT_EQ(ImportSeriesCount(), 0);
}

TEST_F(ImportWindowTest, Mod2dParametersOpenOneWindowEachAndFollowTheHoveredCell)
{
    const QString file = dir.filePath("three.mod2d");
    WriteText(file, Mod2dText(-100, 900, {"rho", "eta", "vel"}));
    // One window opens per parameter, and the return value is their count. The first parameter's
    // "islog yes" gives it ScaleMode 1, the linear ones 0.
    EXPECT_EQ(form->Imports().ImportMod2dModel(file), 3);
    auto &windows = ImportWindow::Windows();
    ASSERT_EQ(windows.size(), 3u);
    for (const auto &w : windows) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("three.mod2d"));
        EXPECT_TRUE(w->SectionChart->ViewOnly);
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(windows[0]->SectionChart->ScaleMode, 1);
    EXPECT_EQ(windows[1]->SectionChart->ScaleMode, 0);
    // The second window holds the "1000" that begins the second value row.
    EXPECT_EQ(windows[1]->SectionChart->Values[0][1][0], 1000);
    // The main section's hover outlines the cell in every import window.
    ASSERT_TRUE(bool(form->SectionView()->HoverFrameHandler));
    // A hover on the main section is passed to every import window, which each draw the cell as an
    // overlay.
    form->SectionView()->HoverFrameHandler(100, 200, 0, 0, 50, 50);
    for (const auto &w : windows)
        EXPECT_TRUE(w->SectionChart->OverlayShown);

    // The figure is only made when a figure path is configured. It places the main window and the
    // import window side by side with a 10-pixel grey gap, as tall as the taller of the two.
    if (!TestFigurePath(QStringLiteral("import-window.png")).isEmpty()) {
        windows[0]->resize(520, 300);
        QApplication::processEvents();
        const QImage main = form->grab().toImage(), imp = windows[0]->grab().toImage();
        QImage both(main.width() + imp.width() + 10, std::max(main.height(), imp.height()),
                    QImage::Format_RGB32);
        both.fill(QColor(90, 90, 90));
        QPainter p(&both);
        p.drawImage(0, 0, main);
        p.drawImage(main.width() + 10, 0, imp);
        p.end();
        SaveTestFigure(both, QStringLiteral("import-window.png"));
    }

    // A file that is no model opens nothing and says why.
    WriteText(dir.filePath("bad.mod2d"), "units: m\nx_grid:\n0 1\n");
    EXPECT_EQ(form->Imports().ImportMod2dModel(dir.filePath("bad.mod2d")), 0);
    EXPECT_FALSE(messages.empty());
    EXPECT_EQ(windows.size(), 3u);
}

TEST_F(ImportWindowTest, ClosingTheMainWindowClosesTheImports)
{
    WriteText(dir.filePath("two.mod2d"), Mod2dText(0, 800, {"rho", "eta"}));
    ASSERT_EQ(form->Imports().ImportMod2dModel(dir.filePath("two.mod2d")), 2);
    form->close();
    QApplication::processEvents();
    // processEvents does not run deferred deletions, so they are flushed here before the window
    // list is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ImportWindow::Windows().empty());
}

TEST_F(ImportWindowTest, LayeredFileOpensAWindowPerParameter)
{
    const QString file = dir.filePath("model.lay");
    // Two blocks, each with rho and vs lines, give two parameters and therefore two windows. Each
    // window keeps only its own parameter, which is why the vs values of layer 2 sit in slot 0.
    WriteText(file, "qeltlay\n\nm\n2\n0 0 300 0\nbound 1\n0 400 800\n0 5 10\nrho 10 20 30\nvs 1 2 3\n"
                    "bound 2\n0 400 800\n60 80 90\nrho 100 200 300\nvs 4 5 6\n");
    EXPECT_EQ(form->Imports().ImportLayFile(file), 2);
    auto &windows = ImportWindow::Windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->SectionChart->ScaleMode, 1); // rho
    EXPECT_EQ(windows[1]->SectionChart->ScaleMode, 0); // vs
    EXPECT_TRUE(windows[1]->SectionChart->LayeredMode);
    EXPECT_EQ(windows[1]->SectionChart->Layers[1].Values[0], (arofdoubleM{4, 5, 6}));
}

// A layered file with a resistivity the colour scale cannot take, and a MOD2D whose colour
// range is no interval the scale can take (its width overflowing to infinity, reversed, empty,
// a zero end on a logarithmic scale), are refused with a message before any window opens; a MOD2D without a
// colour range opens with the range of its values.
TEST_F(ImportWindowTest, HostileModelsAreRefusedBeforeAnyWindowOpens)
{
    for (const char *rho : {"0", "-10", "4.9e-324", "1e300"}) {
        const QString file = dir.filePath("bad.lay");
        WriteText(file, std::string("qeltlay\n\nm\n1\n0 0 300 0\nbound 1\n0 400 800\n0 5 10\nrho 10 ") + rho +
                            " 30\n");
        messages.clear();
        form->Imports().ImportModelData(file);
        EXPECT_TRUE(ImportWindow::Windows().empty()) << rho;
        ASSERT_EQ(messages.size(), 1u) << rho;
        EXPECT_TRUE(messages[0].contains(QStringLiteral("Line 9"))) << messages[0].toStdString();
    }
    // The replacement lands on the first "1 1000" in the text, which is parameter 1's minmaxCS
    // range. The values "1000 50" come later. The 6 characters replaced are exactly "1 1000".
    for (const char *range : {"-1e308 1e308", "1 1e300", "1000 1", "0 1000", "5 5"}) {
        std::string text = Mod2dText(0, 800, {"rho"});
        text.replace(text.find("1 1000"), 6, range);
        WriteText(dir.filePath("bad.mod2d"), text);
        messages.clear();
        form->Imports().ImportModelData(dir.filePath("bad.mod2d"));
        EXPECT_TRUE(ImportWindow::Windows().empty()) << range;
        ASSERT_EQ(messages.size(), 1u) << range;
        EXPECT_TRUE(messages[0].contains(QStringLiteral("minmaxCS"))) << messages[0].toStdString();
    }
    // Grids that are no mesh (a z grid falling back, an x grid of 1e308) open nothing either.
    for (const auto &[from, to] :
         {std::pair{"0 50 150", "0 50 0"}, std::pair{"400.000000 800.000000", "1e308 800"}}) {
        std::string text = Mod2dText(0, 800, {"rho"});
        text.replace(text.find(from), std::string(from).size(), to);
        WriteText(dir.filePath("bad.mod2d"), text);
        messages.clear();
        form->Imports().ImportModelData(dir.filePath("bad.mod2d"));
        EXPECT_TRUE(ImportWindow::Windows().empty()) << to;
        ASSERT_EQ(messages.size(), 1u) << to;
        EXPECT_TRUE(messages[0].contains(QStringLiteral("x_grid"))) << messages[0].toStdString();
    }
    std::string text = Mod2dText(0, 800, {"rho"});
    // With the colour-range line removed, the range comes from the values, 10 to 1000. Its top may
    // exceed 1000 only by a relative 1e-4, and its bottom stays positive for the log scale.
    text.erase(text.find("minmaxCS"), std::string("minmaxCS 1 : 1 1000\n").size());
    WriteText(dir.filePath("free.mod2d"), text);
    messages.clear();
    ASSERT_EQ(form->Imports().ImportMod2dModel(dir.filePath("free.mod2d")), 1);
    EXPECT_TRUE(messages.empty());
    const ModelSectionView &s = *ImportWindow::Windows()[0]->SectionChart;
    EXPECT_GT(s.ColorMin, 0);
    EXPECT_LT(s.ColorMin, s.ColorMax);
    EXPECT_LE(s.ColorMax, 1000 * 1.0001);
}

// Units per pixel of a section's distance axis.
double Scale(ModelSectionView &s)
{
    const AxisScale &a = s.chart().bottomAxis().scale;
    return std::fabs(a.cmax() - a.cmin()) / s.chart().chartRect().width();
}

TEST_F(ImportWindowTest, CtrlMouseUpMatchesTheMainScale)
{
    ModelSectionView &main = *form->SectionView();
    const AxisScale &mb = main.chart().bottomAxis().scale;
    const double x0 = mb.cmin(), x1 = mb.cmax();
    const QString file = dir.filePath("wide.mod2d");
    // Twice the main x range, in a window as wide as the main one.
    WriteText(file, Mod2dText(x0, x0 + 2 * (x1 - x0), {"rho"}));
    ASSERT_EQ(form->Imports().ImportMod2dModel(file), 1);
    ImportWindow &w = *ImportWindow::Windows().back();
    w.resize(form->width(), 300);
    QApplication::processEvents();
    // Both sections are repainted so that their plot rectangles and axes are up to date before
    // they are measured.
    w.SectionChart->repaint();
    main.repaint();
    const double sMain = Scale(main);
    const int widthBefore = w.width();
    QTest::mouseRelease(w.SectionChart, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
    QApplication::processEvents();
    w.SectionChart->repaint();
    const QRect plot = w.SectionChart->chart().chartRect();
    const AxisScale &ib = w.SectionChart->chart().bottomAxis().scale;
    // Less than one pixel missing: the same metres per pixel as the main section.
    EXPECT_LT(std::fabs(ib.cmax() - ib.cmin()) / sMain - plot.width(), 1.0);
    // Doubling the range needs about one more main plot width, so the window must have grown by
    // more than half of it.
    EXPECT_GT(w.width(), widthBefore + main.chart().chartRect().width() / 2);
    EXPECT_NEAR(Scale(*w.SectionChart), sMain, sMain * 0.01);
}

TEST_F(ImportWindowTest, ClosingAWindowWhileItMatchesIsSafe)
{
    ModelSectionView &main = *form->SectionView();
    const AxisScale &mb = main.chart().bottomAxis().scale;
    const QString file = dir.filePath("wide.mod2d");
    WriteText(file, Mod2dText(mb.cmin(), mb.cmin() + 4 * (mb.cmax() - mb.cmin()), {"rho"}));
    ASSERT_EQ(form->Imports().ImportMod2dModel(file), 1);
    // The QPointer becomes null once the window is deleted, so the test can check the window is
    // gone without touching freed memory.
    QPointer<ImportWindow> w = ImportWindow::Windows().back();
    QApplication::processEvents();
    // The zero-delay timer closes the window from the event loop. If MatchSectionScale runs the
    // event loop while it resizes, the close lands in the middle of the match, on an import four
    // times as wide as the main range.
    QTimer::singleShot(0, w, [w] { w->close(); });
    MatchSectionScale(main, *w->SectionChart);
    QApplication::processEvents();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(ImportWindow::Windows().empty());
}

} // namespace
