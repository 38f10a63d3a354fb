// The main window's services to its model section: user boundaries drawn with the mouse, the
// cursor read-out in the status bar, menu hints and switch items that keep a menu open.
#include "app/MainSectionHost.h"
#include "app/MainMenuHelp.h"
#include "app/MainWindow.h"
#include "chart/Series.h"
#include "common/MainWindowFixture.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace qelt;

namespace
{

// Fixture opening the main window with a model of 11 X nodes (0 to 100 m every 10 m) and 6 Z nodes
// (0 to 25 m every 5 m), so each cell is 10 m wide and 5 m deep and every point used below has a
// known cell.
struct MainSection : MainWindowFixture {
    ModelSectionView *section = nullptr;
    void SetUp() override
    {
        OpenWindow();
        section = form->SectionView();
        arofdoubleM x, z;
        for (int i = 0; i <= 10; ++i)
            x.push_back(10.0 * i);
        for (int i = 0; i <= 5; ++i)
            z.push_back(5.0 * i);
        section->CreateModel(x, z, 100, {});
        section->ResizeImage();
    }
    // The smaller of each edge pair gives the picture's top-left corner whichever way the
    // rectangle is stored, and the section's pixel offsets are added to it.
    QPoint at(double x, double z) const
    {
        const PixelRect &r = section->CellImageTool->PictureRect;
        return QPoint(std::min(r.left, r.right) + section->XToPixel(x),
                      std::min(r.top, r.bottom) + section->ZToPixel(z));
    }
    // The event is delivered synchronously, so its effects are in place when the call returns.
    void send(QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(p), QPointF(section->mapToGlobal(p)), b, held, Qt::NoModifier);
        QApplication::sendEvent(section, &e);
    }
    // The move comes first so the section sees the cursor at the point before the press.
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, p, b, b);
        send(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
};

} // namespace

TEST_F(MainSection, BoundaryDrawingAndReadOut)
{
    MainSectionHost &host = form->SectionHost();
    // X 35 lies in the fourth 10 m cell (30 to 40) and Z 12 in the third 5 m cell (10 to 15),
    // hence cX:4 cZ:3.
    send(QEvent::MouseMove, at(35, 12), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(form->StatusPanel(1)->text().startsWith("X:35"))
        << form->StatusPanel(1)->text().toStdString();
    EXPECT_TRUE(form->StatusPanel(1)->text().contains("cX:4 cZ:3"));

    // Outside boundary mode the button does nothing and clicks paint.
    host.AddBoundaryButtonClick(*section);
    EXPECT_TRUE(host.BoundarySeries().empty());
    form->Document().Edit(Unannounced, [&](LineContents &contents) { contents.BoundaryMode = true; });
    host.AddBoundaryButtonClick(*section);
    ASSERT_EQ(host.BoundarySeries().size(), 1u);
    click(at(25, 7));
    click(at(55, 17));
    send(QEvent::MouseMove, at(75, 20), Qt::NoButton, Qt::NoButton);
    ASSERT_NE(host.BoundaryCursorSeries, nullptr);
    EXPECT_EQ(host.BoundaryCursorSeries->count(), 2);
    // The right click ends the boundary; its point makes the third, and X is checked within 1.5 m
    // to allow for pixel rounding.
    click(at(75, 20), Qt::RightButton);
    EXPECT_EQ(host.BoundarySeries()[0]->count(), 3);
    EXPECT_NEAR(host.BoundarySeries()[0]->xValue(1), 55, 1.5);
    EXPECT_FALSE(host.AddBoundaryDown);
    // The cell under (25, 7), X index 2 and Z index 1, still holds the starting 100, so clicks
    // while drawing did not paint.
    EXPECT_EQ(section->Values[0][2][1], 100);
    // With the button up, clicks edit again (in the mode chosen next).
    section->EditMode = 1;
    section->CursorValue = 5;
    click(at(25, 7));
    EXPECT_EQ(section->Values[0][2][1], 5);
    EXPECT_EQ(host.BoundarySeries()[0]->count(), 3);
}

TEST_F(MainSection, MenuHintGoesToTheHelpWindow)
{
    // The bar in the hint is expected to be dropped from the help window's text.
    form->MenuHelp().ShowHint(
        "Set of options influent to speed of |calculations, stability and convergence.");
    EXPECT_TRUE(form->MenuHelp().HelpInfoWindow()->isVisible());
    EXPECT_EQ(form->MenuHelp().HelpInfoText()->toPlainText(),
              QStringLiteral("Set of options influent to speed of calculations, stability and convergence."));
}
