// The 3D fence through the main window: the example line and two added models placed by their
// geocoord lines, turned, sliced, exported as KML and recorded as a video.
#include "fence3d/FenceViewer.h"
#include "app/BoreholeCommands.h"
#include "app/LineFileCommands.h"
#include "app/ProjectCommands.h"
#include "app/SurveyPlot.h"
#include "chart/PreviewForm.h"
#include "common/MainWindowFixture.h"
#include "common/SyntheticLine.h"
#include "common/TestFigures.h"
#include "common/TextBoxes.h"
#include "common/VideoReadBack.h"
#include "common/VideoRecording.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"
#include "fence3d/OpacityEditor.h"
#include "fence3d/ProjectionDialog.h"
#include "fence3d/SurferSliceDialog.h"
#include "fence3d/VideoWindow.h"
#include "linefiles/Mod2dFile.h"
#include "linefiles/ProjectFile.h"
#include "modelsection/ModelSectionView.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QXmlStreamReader>

using namespace qelt;

namespace
{

bool glRequired()
{
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The KML 2.2 structure of a ground overlay: the namespace, the element nesting and order of
// the schema, numbers in range. Returns the problem, empty when the document conforms.
QString KmlProblem(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    QStringList path;
    QStringList order;
    double north = NAN, south = NAN, east = NAN, west = NAN;
    bool href = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.name().toString();
            if (path.isEmpty() && (name != QLatin1String("kml") ||
                                   r.namespaceUri() != QLatin1String("http://www.opengis.net/kml/2.2")))
                return QStringLiteral("root is not a KML 2.2 kml element");
            if (r.namespaceUri() != QLatin1String("http://www.opengis.net/kml/2.2"))
                return QStringLiteral("element outside the KML namespace: ") + name;
            const QString parent = path.isEmpty() ? QString() : path.back();
            static const QMap<QString, QStringList> allowed = {
                {QStringLiteral("kml"),
                 {QStringLiteral("Folder"), QStringLiteral("Document"), QStringLiteral("GroundOverlay")}},
                {QStringLiteral("Folder"),
                 {QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("GroundOverlay")}},
                {QStringLiteral("GroundOverlay"),
                 {QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("Icon"),
                  QStringLiteral("altitude"), QStringLiteral("altitudeMode"), QStringLiteral("LatLonBox")}},
                {QStringLiteral("Icon"), {QStringLiteral("href")}},
                {QStringLiteral("LatLonBox"),
                 {QStringLiteral("north"), QStringLiteral("south"), QStringLiteral("east"),
                  QStringLiteral("west"), QStringLiteral("rotation")}},
            };
            if (!parent.isEmpty()) {
                const QStringList kids = allowed.value(parent);
                const int at = int(kids.indexOf(name));
                if (at < 0)
                    return name + QStringLiteral(" may not stand in ") + parent;
                // Schema order within the parent.
                if (!order.isEmpty() && order.back().section(QLatin1Char('/'), 0, 0) == parent &&
                    kids.indexOf(order.back().section(QLatin1Char('/'), 1)) > at)
                    return name + QStringLiteral(" out of order in ") + parent;
                order << parent + QLatin1Char('/') + name;
            }
            path << name;
            if (name == QLatin1String("href"))
                href = !r.readElementText().isEmpty(), path.removeLast();
            else if (parent == QLatin1String("LatLonBox")) {
                bool ok = false;
                const double v = r.readElementText().toDouble(&ok);
                path.removeLast();
                if (!ok)
                    return name + QStringLiteral(" is not a number");
                (name == QLatin1String("north")   ? north
                 : name == QLatin1String("south") ? south
                 : name == QLatin1String("east")  ? east
                                                  : west) = v;
            } else if (name == QLatin1String("altitudeMode")) {
                const QString mode = r.readElementText();
                path.removeLast();
                if (mode != QLatin1String("clampToGround") && mode != QLatin1String("absolute"))
                    return QStringLiteral("altitudeMode ") + mode;
            }
        } else if (r.isEndElement()) {
            if (!path.isEmpty())
                path.removeLast();
        }
    }
    if (r.hasError())
        return QStringLiteral("not well-formed: ") + r.errorString();
    if (!href)
        return QStringLiteral("no href");
    if (!(north <= 90 && south >= -90 && north > south))
        return QStringLiteral("north/south out of range");
    if (!(east <= 180 && east >= -180 && west <= 180 && west >= -180))
        return QStringLiteral("east/west out of range");
    return {};
}

} // namespace

// Runs "3D fence diagram" from the window, answering its prompts: the viewer is shown and
// handed to look, which closes it as the user would; the dialogs it opens go to nested.
struct FenceViewerTest : MainWindowFixture {
    bool viewerRan = false;
    void RunViewer(const std::function<void(FenceViewer &)> &look,
                   const std::function<int(QDialog &)> &nested = {})
    {
        viewerRan = false;
        prompts.onDialog = [&](QDialog &d) {
            auto *v = dynamic_cast<FenceViewer *>(&d);
            if (!v || viewerRan) {
                EXPECT_TRUE(nested) << "unexpected dialog " << d.metaObject()->className();
                return nested ? nested(d) : int(QDialog::Rejected);
            }
            viewerRan = true;
            v->show();
            QApplication::processEvents();
            look(*v);
            EXPECT_FALSE(v->isVisible()) << "the viewer was left open";
            return v->result();
        };
        form->Fence().ShowFenceViewer();
        prompts.onDialog = nullptr;
    }
};

TEST_F(FenceViewerTest, ThreeLinesThroughTheMainWindow)
{
    OpenExample();
    prompts.asked.clear(); // the mesh constructor of the open
    MainWindow &window = *form;
    ModelSectionView &section = this->section();
    // A layered model for the section, then two more models written as MOD2D files with their
    // plan lines, crossing line 1 (along x at y = 0).
    for (auto &column : section.Values[0])
        for (std::size_t r = 0; r < column.size(); ++r)
            column[r] = r < column.size() / 3 ? 100.0 : r < 2 * column.size() / 3 ? 10.0 : 300.0;
    const double a = section.XNodes.front(), b = section.XNodes.back(), L = b - a, mid = (a + b) / 2;
    const QString modelA = dir.filePath("a.mod2d"), modelB = dir.filePath("b.mod2d");
    const auto saved = section.Values[0];
    for (auto &column : section.Values[0])
        for (double &v : column)
            v *= 3;
    ASSERT_TRUE(WriteMod2dFile(modelA, section, 0.0));
    for (auto &column : section.Values[0])
        for (double &v : column)
            v /= 9;
    ASSERT_TRUE(WriteMod2dFile(modelB, section, 0.0));
    section.Values[0] = saved;
    ASSERT_TRUE(WriteGeocoordLine(modelA, {{mid - 0.2 * L, -0.5 * L}, {mid + 0.1 * L, 0.5 * L}}));
    ASSERT_TRUE(WriteGeocoordLine(modelB, {{mid + 0.25 * L, -0.5 * L}, {mid + 0.3 * L, 0.5 * L}}));
    window.Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.KeptSections.FenceFiles = {modelA.toStdString(), modelB.toStdString()};
    });
    window.Document().SetUtmZone(33);
    // A lithology borehole on line 1.
    geology::carotagedata hole;
    hole.Kind = 2;
    hole.Position = a + 0.12 * L;
    hole.WidthPercent = 4;
    hole.Points = {{0, 1}, {40, 1}, {40, 2}, {90, 2}, {90, 3}, {150, 3}};
    hole.WorkPoints = hole.Points;
    hole.LayerColors = {0x00C0FF, 0x00C0FF, 0x3060A0, 0x3060A0, 0x808080, 0x808080};
    hole.LayerPatterns = {0, 0, 4, 4, 6, 6};
    window.Boreholes().Boreholes = {hole};

    bool ran = false, glOk = true;
    int written = 0;
    QString kml = dir.filePath("slice.kml"), movie = dir.filePath("Movie.avi");
    const QString exchange = dir.filePath("exchange") + QStringLiteral("/"), runner = dir.filePath("runner");
    {
        QFile f(runner);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(runner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    window.ScripterExePath = runner;
    QStringList started;
    window.StartProgram = [&](const QString &program, const QStringList &args) {
        started = QStringList{program} + args;
        return true;
    };
    // The viewer's own dialogs: the Surfer slice depths and the opacity editor.
    const auto nested = [&](QDialog &d) {
        if (auto *depths = dynamic_cast<SurferSliceDialog *>(&d)) {
            EXPECT_EQ(depths->windowTitle(), QStringLiteral("Depths from surface"));
            EXPECT_EQ(depths->DepthTable->rowCount(), 3);
            depths->AcceptDepths();
            return depths->result();
        }
        auto *e = dynamic_cast<OpacityEditor *>(&d);
        EXPECT_NE(e, nullptr) << d.metaObject()->className();
        if (!e)
            return int(QDialog::Rejected);
        e->show();
        for (int i = 0; i < 8; ++i)
            (*e->CurveView->Curve)[std::size_t(i)].im = 20 + 10 * i;
        e->CurveView->update();
        QApplication::processEvents();
        SaveTestFigure(e->grab(), QStringLiteral("fence-opacity-editor.png"));
        e->reject();
        return int(QDialog::Rejected);
    };
    RunViewer(
        [&](FenceViewer &viewer) {
            FenceViewer *v = &viewer;
            ran = true;
            EXPECT_EQ(v->windowTitle(), QStringLiteral("3D sections viewer"));
            ASSERT_EQ(v->Scene.Lines.size(), 4u);
            for (int i = 1; i <= 3; ++i)
                EXPECT_FALSE(v->Scene.Lines[std::size_t(i)].Cells.empty()) << i;
            EXPECT_EQ(v->LinesTable->rowCount(), 3);
            EXPECT_EQ(v->LinesTable->item(0, 1)->text(), QStringLiteral("Current line"));
            EXPECT_EQ(v->LinesTable->item(1, 1)->text(), QStringLiteral("a.mod2d"));
            // Line 2 is placed by its geocoord line.
            EXPECT_NEAR(v->Scene.Lines[2].PlanLine.front().im, -0.5 * L, 0.01);
            // Turn, slice at 60 m below the ground, contour the slice onto the plan map.
            v->Pages->setCurrentWidget(v->FenceView);
            // The first view, as the viewer opens: oblique, from above.
            const QImage first = v->RenderFrame(900, 650);
            if (!first.isNull())
                SaveTestFigure(first, QStringLiteral("fence-first-view.png"));
            v->FenceView->Renderer.Camera.Rotation = 360;
            for (int i = 0; i < 8; ++i)
                v->RotateOneStep();
            EXPECT_EQ(v->FenceView->Renderer.Camera.Rotation, 28); // 360 + 4 wraps to 0 at the first tick
            v->FenceView->Renderer.Camera.Rotation = 20;
            v->FenceView->Renderer.Camera.Elevation = 340;
            v->SliceValueEdit->setText(QStringLiteral("60"));
            EXPECT_TRUE(v->BuildXYSlice());
            EXPECT_GT(v->Scene.Lines[0].Cells.size(), 10u);
            v->CopySliceToMap();
            EXPECT_TRUE(v->Map.Active);
            QString message;
            ASSERT_TRUE(v->SaveOutput(FenceSaveType::Kml, kml, &message)) << message.toStdString();
            // "Surfer": the slice dialog's depths, the files and the runner named by the main window.
            v->SurferFolder = exchange;
            QAction *surfer = nullptr;
            for (QToolBar *bar : v->findChildren<QToolBar *>())
                for (QAction *act : bar->actions())
                    if (act->text() == QStringLiteral("Surfer"))
                        surfer = act;
            ASSERT_NE(surfer, nullptr);
            EXPECT_TRUE(surfer->isEnabled());
            surfer->trigger();
            const QImage frame = v->RenderFrame(900, 650);
            if (frame.isNull()) {
                glOk = false;
            } else {
                SaveTestFigure(frame, QStringLiteral("fence-3d-view.png"));
            }
            v->Pages->setCurrentIndex(0);
            v->LinesTable->setCurrentCell(1, 1);
            QApplication::processEvents();
            SaveTestFigure(v->grab(), QStringLiteral("fence-plan-map.png"));
            // The opacity editor, grabbed while open.
            v->ShowOpacityEditor();
            EXPECT_TRUE(IsTransparentMode(v->Draw.OpacityCurve));
            // A 3-second video from the framebuffer object.
            if (glOk) {
                QTimer::singleShot(0, [&written] {
                    RecordVideoWindow *w = nullptr;
                    for (QWidget *top : QApplication::topLevelWidgets())
                        if (auto *rw = qobject_cast<RecordVideoWindow *>(top))
                            w = rw;
                    ASSERT_NE(w, nullptr);
                    RecordAtLeast(*w, 3000, 3, [&written](int frames) { written = frames; });
                });
                EXPECT_EQ(v->CreateVideo(movie), 1);
            }
            v->reject();
        },
        nested);
    ASSERT_TRUE(ran);
    EXPECT_EQ(prompts.Count(FakePrompts::Kind::Dialog), 3);
    EXPECT_EQ(started, (QStringList{runner, QStringLiteral("-x"), exchange + QStringLiteral("tmp.bas")}));
    for (const char *f : {"tmp.bas", "cont.lvl", "data2.dat2", "box.dat"})
        EXPECT_TRUE(QFileInfo::exists(exchange + QLatin1String(f))) << f;
    if (!glOk) {
        if (glRequired())
            FAIL() << "no OpenGL context for the 3D view";
        GTEST_SKIP() << "no OpenGL context here";
    }
    // The file list comes back; line 1's default trace stays the viewer's.
    EXPECT_TRUE(window.Document().KeptSections().LineTrace.empty());
    EXPECT_EQ(window.Document().KeptSections().FenceFiles.size(), 2u);
    // The KML conforms to the KML 2.2 structure.
    QFile k(kml);
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    const QByteArray xml = k.readAll();
    EXPECT_EQ(KmlProblem(xml), QString()) << xml.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("slice.png")));
    // The video decodes: every frame written in the 3 s or more it took to write at least 3
    // (about 45 at 67 ms; fewer when the machine is busy, a few more when timer ticks bunch up),
    // at the chart's even size. A countdown renewed on every paint would never end, so a bound
    // well above 45 still catches it.
    const VideoInfo facts = ReadVideoBack(movie);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.decoded, written);
    EXPECT_GE(facts.decoded, 3);
    EXPECT_LE(facts.decoded, 60);
    EXPECT_GT(facts.width, 0);
    EXPECT_EQ(facts.width % 2, 0);
    EXPECT_EQ(facts.height % 2, 0);
    EXPECT_FALSE(QFileInfo::exists(movie + QStringLiteral(".part")));
}

// "Multi sections" and "Print preview" of the viewer with the example line and one added model.
TEST_F(FenceViewerTest, MultiSectionsAndPrintPreviewThroughTheMainWindow)
{
    OpenExample();
    MainWindow &window = *form;
    ModelSectionView &section = this->section();
    for (auto &column : section.Values[0])
        for (std::size_t r = 0; r < column.size(); ++r)
            column[r] = r < column.size() / 2 ? 100.0 : 10.0;
    const double a = section.XNodes.front(), b = section.XNodes.back(), L = b - a;
    const QString model = dir.filePath("a.mod2d");
    const auto saved = section.Values[0];
    for (auto &column : section.Values[0])
        for (double &v : column)
            v *= 4; // 40 .. 400: the common range runs from line 1's 10 to this line's 400
    ASSERT_TRUE(WriteMod2dFile(model, section, 0.0));
    section.Values[0] = saved;
    ASSERT_TRUE(WriteGeocoordLine(model, {{a + 0.5 * L, -0.5 * L}, {a + 0.5 * L, 0.5 * L}}));
    window.Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.KeptSections.FenceFiles = {model.toStdString()};
    });

    bool buffersRan = false;
    std::vector<int> pagePanels;
    bool viewPanel = false; // the last page's first panel draws the 3D view
    PreviewFormRunner = [&](PreviewForm &f) {
        pagePanels.push_back(int(f.page.panels.size()));
        const PreviewPanel &first = *f.page.panels.front();
        viewPanel = bool(first.RenderImage) && first.marginTop == 20 && first.marginBottom == 25;
        f.resize(1100, 800);
        f.show();
        QApplication::processEvents();
        f.close();
    };
    // "Multi sections": the buffer viewer, shown and looked at.
    const auto nested = [&](QDialog &d) {
        auto *bv = dynamic_cast<SectionBufferViewer *>(&d);
        EXPECT_NE(bv, nullptr) << d.metaObject()->className();
        if (!bv)
            return int(QDialog::Rejected);
        buffersRan = true;
        bv->show();
        QApplication::processEvents();
        EXPECT_EQ(BufferViewMode, 2);
        EXPECT_EQ(BufferFirstItem, 1);
        EXPECT_EQ(bv->windowTitle(), QStringLiteral("Lines sections"));
        EXPECT_TRUE(bv->PageToolBar->isVisible());
        EXPECT_TRUE(bv->FirstPane->isVisible());
        EXPECT_TRUE(bv->SecondPane->isVisible());
        EXPECT_FALSE(bv->ThirdPane->isVisible());
        EXPECT_FALSE(bv->FourthPane->isVisible());
        EXPECT_GT(bv->FirstPane->height(), 50);
        EXPECT_GT(bv->SecondPane->height(), 50);
        EXPECT_EQ(bv->FirstPane->chart().title.text, QStringLiteral("Resistivity contour-section Current"));
        EXPECT_EQ(bv->SecondPane->chart().title.text, QStringLiteral("Resistivity contour-section a.mod2d"));
        for (PseudoSection2d *p : {bv->FirstPane, bv->SecondPane}) {
            EXPECT_TRUE(p->model().LogScale);
            EXPECT_TRUE(p->model().UseUserRange);
            EXPECT_NEAR(p->model().UserMin, 10.0, 1e-6);
            EXPECT_NEAR(p->model().UserMax, 400.0, 1e-6);
        }
        // Only two lines: the page cannot move.
        bv->NextPage();
        EXPECT_EQ(BufferFirstItem, 1);
        // The lines' page prints through the buffer viewer's preview.
        QTest::mouseClick(bv->PrintButton, Qt::LeftButton);
        bv->close();
        return int(QDialog::Rejected);
    };
    RunViewer(
        [&](FenceViewer &viewer) {
            FenceViewer *v = &viewer;
            ASSERT_EQ(v->Scene.Lines.size(), 3u);
            EXPECT_TRUE(v->MultiSectionsAction->isEnabled());
            EXPECT_TRUE(v->PrintPreviewButton->isEnabled());
            v->MultiSectionsAction->trigger();
            EXPECT_TRUE(buffersRan);
            EXPECT_TRUE(messages.empty());
            // No line has a section of the second parameter: a message, no empty window.
            buffersRan = false;
            v->Scene.ActiveParameter = 1;
            v->MultiSectionsAction->trigger();
            v->Scene.ActiveParameter = 0;
            EXPECT_FALSE(buffersRan);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Multi sections needs at least two lines")));
            buffersRan = true;

            // The print page of the 3D view: the view above the title block.
            QTest::mouseClick(v->PrintPreviewButton, Qt::LeftButton);
            v->close();
        },
        nested);
    PreviewFormRunner = nullptr;
    EXPECT_TRUE(viewerRan);
    EXPECT_TRUE(buffersRan);
    ASSERT_EQ(pagePanels.size(), 2u);
    EXPECT_GE(pagePanels[1], 2); // the view and the title block
    EXPECT_TRUE(viewPanel);
}

// The plan map's axis titles stay inside the map and clear of the labels, also of the wider ones
// that the equal scale gives the flat line 1 (y 0..0 shown as hundreds of metres either way).
TEST_F(FenceViewerTest, PlanMapAxisTitlesInsideTheMapAndClearOfTheLabels)
{
    OpenExample();
    RunViewer([](FenceViewer &v) {
        Chart &chart = v.PlanMap->chart();
        QImage img(v.PlanMap->size(), QImage::Format_RGB32);
        QPainter p(&img);
        TextBoxCanvas canvas(p, img.rect());
        chart.render(canvas);
        for (const Axis *a : {&chart.leftAxis(), &chart.bottomAxis()})
            EXPECT_EQ(canvas.titleProblem(a->title, img.rect()).toStdString(), "") << a->title.toStdString();
        v.reject();
    });
    ASSERT_TRUE(viewerRan);
}

TEST_F(FenceViewerTest, KmlCheckerRefusesBrokenDocuments)
{
    const QByteArray good =
        R"(<kml xmlns="http://www.opengis.net/kml/2.2"><GroundOverlay><Icon><href>a.png</href></Icon><LatLonBox><north>2</north><south>1</south><east>3</east><west>2</west></LatLonBox></GroundOverlay></kml>)";
    EXPECT_EQ(KmlProblem(good), QString());
    QByteArray wrongNs = good;
    wrongNs.replace("kml/2.2", "kml/2.1");
    EXPECT_NE(KmlProblem(wrongNs), QString());
    QByteArray order = good;
    order.replace("<north>2</north><south>1</south>", "<south>1</south><north>2</north>");
    EXPECT_NE(KmlProblem(order), QString());
    QByteArray lon = good;
    lon.replace("<east>3</east>", "<east>183</east>");
    EXPECT_NE(KmlProblem(lon), QString());
}

TEST(SurveyPlot, CirclesAndStations)
{
    arofcomplexM c;
    CirclePolygon(20, 5, 0, c, 50);
    ASSERT_EQ(c.size(), 43u);
    EXPECT_EQ(c.front().re, c.back().re);
    for (const complex &p : c)
        EXPECT_NEAR(std::hypot(p.re - 5, p.im), 50, 1e-9);
    LineState line = test::SyntheticLine{.Type = 5, .ArraySize = 100, .Positions = {0, 50}}.Make();
    SurveyPlotContent p = BuildSurveyPlot(line);
    EXPECT_EQ(p.Tx.size(), 2u * 45u); // two circles of 43 points, the first again, a gap
    EXPECT_EQ(p.Rx.size(), 6u);
    EXPECT_EQ(p.Rx[3].x, 50);
    for (rxtx &s : line.Soundings)
        s.SurveyType = qelt::SurveyType::VmdAcrossLine;
    p = BuildSurveyPlot(line);
    EXPECT_EQ(p.Tx[0].y, -50);
    EXPECT_EQ(p.Rx[0].y, 50);
    for (rxtx &s : line.Soundings)
        s.SurveyType = qelt::SurveyType::FixedRectangularLoop;
    line.FixedLoopSideY = 100;
    p = BuildSurveyPlot(line);
    ASSERT_EQ(p.Tx.size(), 5u);
    EXPECT_EQ(p.Tx[0].x, -50);
    EXPECT_EQ(p.Tx[2].y, 50);
    line.Soundings.clear();
    EXPECT_FALSE(BuildSurveyPlot(line).Type);
}

// Data projection reads the stations' plan coordinates from an ordinary text file (LF or CR LF
// line ends); after "Apply" the projected stations, all on the straight line from the first to
// the last station, make the line's plan trace, its ends standing at the first and the last
// station. Line 1 of the 3D fence then stands where the stations are, carried on beyond them to
// the mesh's ends: each node at its distance from the first station.
TEST_F(FenceViewerTest, DataProjectionReadsAPlainTextFile)
{
    OpenExample();
    MainWindow &window = *form;
    const auto &stations = window.Document().Line().Soundings;
    const double first = stations.front().Position, last = stations.back().Position;
    const double x0 = section().XNodes.front(), xn = section().XNodes.back();
    ASSERT_LT(x0, first);
    ASSERT_GT(xn, last);
    // Plan metres per metre along the profile: the five stations span 400 m on the plan.
    const double k = 400.0 / (last - first);
    const auto planAt = [&](double position) {
        const double d = (position - first) * k;
        return complex{1000 + 0.8 * d, 2000 + 0.6 * d};
    };
    for (const char *lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        window.Document().Edit(Unannounced,
                               [&](LineContents &contents) { contents.KeptSections.LineTrace.clear(); });
        const QString name = dir.filePath("stations.txt");
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Along the direction (0.8, 0.6) from (1000, 2000), every other station 5 m off the line.
        for (int k = 0; k < 5; ++k) {
            const double side = k % 2 ? 5.0 : 0.0;
            file.write(QByteArray::number(1000 + 80.0 * k - 0.6 * side) + ' ' +
                       QByteArray::number(2000 + 60.0 * k + 0.8 * side) + lineEnd);
        }
        file.close();
        QTimer::singleShot(0, [] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *dialog = qobject_cast<ProjectionDialog *>(modal);
            if (dialog)
                dialog->ApplyButton->click(); // "Apply"
            else if (modal)
                modal->close(); // a refusal, say
            EXPECT_NE(dialog, nullptr) << "no projection dialog";
        });
        window.Fence().LoadDataProjection(name);
        QApplication::processEvents();
        const ProjectKept &kept = window.Document().KeptSections();
        const arofcomplexM &trace = kept.LineTrace;
        ASSERT_EQ(trace.size(), 5u);
        for (int k = 0; k < 5; ++k) {
            EXPECT_NEAR(trace[k].re, 1000 + 80.0 * k, 1e-6);
            EXPECT_NEAR(trace[k].im, 2000 + 60.0 * k, 1e-6);
        }
        EXPECT_EQ(kept.LineTraceStart, first);
        EXPECT_EQ(kept.LineTraceEnd, last);
    }
    RunViewer([&](FenceViewer &v) {
        const FenceLine &line = v.Scene.Lines.at(1);
        const std::size_t nZ = section().ZNodes.size();
        ASSERT_EQ(line.Points.size(), section().XNodes.size() * nZ);
        double worst = 0;
        for (std::size_t c = 0; c < section().XNodes.size(); ++c) {
            const complex want = planAt(section().XNodes[c]);
            const Point3d &p = line.Points[c * nZ];
            worst = std::max(worst, std::hypot(p.X - want.re, p.Y - want.im));
        }
        EXPECT_LT(worst, 1e-6) << "plan metres between a fence node and its place on the line";
        v.reject();
    });
    EXPECT_TRUE(viewerRan);
}

// Line 1 of the viewer stands on the same draped nodes as the model section: the node
// positions along the line and the node depths under the topography (the section's depths
// are below its highest ground, the viewer's are minus elevations).
TEST_F(FenceViewerTest, LineOneNodesAreTheSectionsDrapedNodes)
{
    OpenExample();
    ModelSectionView &section = this->section();
    ASSERT_TRUE(section.FollowsTopo) << "the example line has topography";
    bool ran = false;
    RunViewer([&](FenceViewer &viewer) {
        FenceViewer *v = &viewer;
        ran = true;
        const FenceLine &line = v->Scene.Lines.at(1);
        const std::size_t nX = section.XNodes.size(), nZ = section.ZNodes.size();
        ASSERT_EQ(line.Points.size(), nX * nZ);
        auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); };
        int bad = 0;
        for (std::size_t c = 0; c < nX; ++c)
            for (std::size_t r = 0; r < nZ; ++r) {
                const Point3d &p = line.Points[c * nZ + r];
                const double z = section.NodeDepth(std::int32_t(c), std::int32_t(r)) - section.MaxTopography;
                if ((!near(p.X, section.XNodes[c]) || !near(p.Z, z)) && bad++ < 5)
                    ADD_FAILURE() << "node " << c << "," << r << ": x " << p.X << " vs " << section.XNodes[c]
                                  << ", z " << p.Z << " vs " << z;
            }
        EXPECT_EQ(bad, 0);
        v->reject();
    });
    EXPECT_TRUE(ran);
}

// Writes five stations in UTM metres along the direction (0.8, 0.6) from (512000, 6203000), every
// other one 5 m off the line, and runs "Data projection" on them with "Apply" pressed; the
// line's plan trace afterwards.
static arofcomplexM ProjectUtmStations(MainWindow &window, const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    for (int k = 0; k < 5; ++k) {
        const double side = k % 2 ? 5.0 : 0.0;
        file.write(QByteArray::number(512000 + 80.0 * k - 0.6 * side, 'f', 2) + ' ' +
                   QByteArray::number(6203000 + 60.0 * k + 0.8 * side, 'f', 2) + '\n');
    }
    file.close();
    auto *fake = dynamic_cast<FakePrompts *>(&window.Ask());
    const auto others = fake->onDialog;
    bool shown = false;
    fake->onDialog = [&](QDialog &d) {
        auto *dialog = qobject_cast<ProjectionDialog *>(&d);
        if (!dialog)
            return others ? others(d) : int(QDialog::Rejected);
        shown = true;
        dialog->ApplyButton->click(); // "Apply"
        return dialog->result();
    };
    window.Fence().LoadDataProjection(name);
    fake->onDialog = others;
    return shown ? window.Document().KeptSections().LineTrace : arofcomplexM{};
}

// Project A shows a fence of two lines on its plan trace; project B has neither. Opening B
// after A's viewer leaves none of A in B's viewer or in B's saved file, and the default trace
// of B's line 1 stays the viewer's, so that B's stations in UTM metres can still be projected.
TEST_F(FenceViewerTest, OpeningAnotherProjectStartsTheViewerAfresh)
{
    OpenExample();
    MainWindow &window = *form;
    LineDocument &doc = window.Document();
    const double a = section().XNodes.front(), b = section().XNodes.back(), L = b - a;
    const QString model = dir.filePath("a.mod2d");
    ASSERT_TRUE(WriteMod2dFile(model, section(), 0.0));
    ASSERT_TRUE(WriteGeocoordLine(model, {{a + 0.5 * L, -0.5 * L}, {a + 0.5 * L, 0.5 * L}}));
    const QString projectA = dir.filePath("A.t2d"), projectB = dir.filePath("B.t2d");
    ASSERT_TRUE(window.Project().SaveProjectAs(projectB));
    doc.Edit(Unannounced, [&](LineContents &contents) {
        contents.KeptSections.FenceFiles = {model.toStdString()};
        contents.KeptSections.LineTrace = {{100, 200}, {100 + L, 200}};
    });
    ASSERT_TRUE(window.Project().SaveProjectAs(projectA));

    window.Files().OpenChosenFile(projectA);
    ASSERT_EQ(doc.KeptSections().FenceFiles.size(), 1u);
    RunViewer([&](FenceViewer &v) {
        EXPECT_EQ(v.Scene.Lines.size(), 3u);
        EXPECT_EQ(v.Scene.Lines[1].PlanLine, (arofcomplexM{{100, 200}, {100 + L, 200}}));
        v.reject();
    });
    ASSERT_TRUE(viewerRan);

    window.Files().OpenChosenFile(projectB);
    EXPECT_TRUE(doc.KeptSections().LineTrace.empty());
    EXPECT_TRUE(doc.KeptSections().FenceFiles.empty());
    RunViewer([&](FenceViewer &v) {
        ASSERT_EQ(v.Scene.Lines.size(), 2u) << "lines of project A";
        EXPECT_EQ(v.LinesTable->rowCount(), 1);
        EXPECT_EQ(v.Scene.Lines[1].PlanLine, (arofcomplexM{{a, 0}, {b, 0}}));
        v.reject();
    });
    ASSERT_TRUE(viewerRan);
    EXPECT_TRUE(doc.KeptSections().LineTrace.empty());
    EXPECT_TRUE(doc.KeptSections().FenceFiles.empty());
    EXPECT_FALSE(window.Project().HasUnsavedChanges());

    ASSERT_TRUE(window.Project().SaveProjectAs(projectB));
    ProjectData saved;
    ASSERT_EQ(LoadProjectFile(projectB, saved), 0);
    EXPECT_TRUE(saved.Kept.LineTrace.empty());
    EXPECT_TRUE(saved.Kept.FenceFiles.empty());

    // The stations project onto the straight line through them and become the line's trace.
    const arofcomplexM trace = ProjectUtmStations(window, dir.filePath("stations.txt"));
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_NEAR(trace[4].re, 512000 + 320.0, 1e-6);
    EXPECT_NEAR(trace[4].im, 6203000 + 240.0, 1e-6);
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

// Line 1's ends typed into the viewer's table are the user's trace: they come back to the line,
// standing at the ends of the mesh the viewer showed.
TEST_F(FenceViewerTest, LineOneEndsEditedInTheViewerBecomeTheLinesTrace)
{
    OpenExample();
    LineDocument &doc = form->Document();
    RunViewer([](FenceViewer &v) {
        v.Scene.Lines[1].PlanLine = {{0, 10}, {700, 10}};
        v.reject();
    });
    EXPECT_EQ(doc.KeptSections().LineTrace, (arofcomplexM{{0, 10}, {700, 10}}));
    EXPECT_EQ(doc.KeptSections().LineTraceStart, section().XNodes.front());
    EXPECT_EQ(doc.KeptSections().LineTraceEnd, section().XNodes.back());
}

// Esc on the viewer while "Record video" waits closes the recorder with it, so that the viewer's
// dialog returns and "3D fence diagram" opens again.
TEST_F(FenceViewerTest, EscOnTheViewerClosesTheVideoRecorder)
{
    OpenExample();
    QPointer<RecordVideoWindow> recorder;
    QTimer::singleShot(0, [&] {
        QPointer<FenceViewer> viewer = qobject_cast<FenceViewer *>(QApplication::activeModalWidget());
        ASSERT_NE(viewer, nullptr);
        QTimer::singleShot(0, [&recorder, viewer] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *rw = qobject_cast<RecordVideoWindow *>(top); rw && rw->isVisible())
                    recorder = rw;
            EXPECT_NE(recorder, nullptr);
            QTest::keyClick(viewer, Qt::Key_Escape);
        });
        viewer->CreateVideo(dir.filePath("Movie.avi"));
    });
    // Without the mend the recorder would keep the viewer's dialog waiting: a late rescue
    // closes it, and the test fails by it however long a busy machine takes.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&recorder, &rescued] {
        if (recorder) {
            rescued = true;
            recorder->close();
        }
    });
    rescue.start(30000);
    form->Fence().ShowFenceViewer();
    EXPECT_FALSE(rescued) << "the recorder outlived the viewer";
    rescue.stop();
    EXPECT_EQ(recorder, nullptr);
    RunViewer([](FenceViewer &v) { v.reject(); });
    EXPECT_TRUE(viewerRan);
}
