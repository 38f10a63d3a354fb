// The main window with project files and model buffers: save and open give the same state,
// a bad project leaves the open line alone, and the buffer commands store and restore.
#include "app/BackgroundCommands.h"
#include "app/BoreholeCommands.h"
#include "app/BoundaryTools.h"
#include "app/BufferCommands.h"
#include "app/ColorComboBox.h"
#include "app/CurveSet.h"
#include "app/DataChartPane.h"
#include "app/GraphicsSetupDialog.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProjectCommands.h"
#include "chart/AxisEditor.h"
#include "chart/ChartDialogs.h"
#include "chart/StyleText.h"
#include "common/MainWindowFixture.h"
#include "core/Utm.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

#include <limits>

using namespace qelt;

namespace
{

void AnswerMeshConstructor()
{
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    });
}

// The two records' fields one by one, so that a failure names the field.
void ExpectSameStyles(const ViewStyles &a, const ViewStyles &b)
{
    EXPECT_EQ(a.PaletteText, b.PaletteText);
    EXPECT_EQ(a.SectionSettingsText, b.SectionSettingsText);
    EXPECT_EQ(a.CurveSettingsText, b.CurveSettingsText);
    EXPECT_EQ(a.CurveStyleText, b.CurveStyleText);
    for (size_t k = 0; k < a.AxisTexts.size(); ++k)
        EXPECT_EQ(a.AxisTexts[k], b.AxisTexts[k]) << "axis " << k;
    EXPECT_EQ(a.ColorMin, b.ColorMin);
    EXPECT_EQ(a.ColorMax, b.ColorMax);
    EXPECT_EQ(a.MaxTopography, b.MaxTopography);
    EXPECT_EQ(a.DepthShift, b.DepthShift);
    EXPECT_EQ(a.DepthAxisOffset, b.DepthAxisOffset);
}

// The section's bottom axis through the axis editor, as the axis popup's "Options" opens it.
void EditSectionBottomAxis(ModelSectionView &section, int minorTicks, int tickLength)
{
    section.chart().PopupAxis = &section.chart().bottomAxis();
    QTimer::singleShot(0, [minorTicks, tickLength] {
        auto *editor = qobject_cast<AxisEditorForm *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->EMinorCount->setValue(minorTicks);
        editor->ETickLength->setValue(tickLength);
        editor->accept();
    });
    section.interaction().AxisPopupClick(0);
}

// Index of the first value in which two project images differ, -1 when they are equal.
qsizetype FirstDifference(const QByteArray &a, const QByteArray &b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); i += 8)
        if (a.mid(i, 8) != b.mid(i, 8))
            return i / 8;
    return a.size() == b.size() ? -1 : std::min(a.size(), b.size()) / 8;
}

struct ProjectWindow : MainWindowFixture {
    std::unique_ptr<MainWindow> NewWindow() { return MainWindowFixture::NewWindow({900, 600}); }

    // The example line with its mesh applied and a few cells changed.
    std::unique_ptr<MainWindow> WindowWithExample()
    {
        auto form = NewWindow();
        AnswerMeshConstructor();
        form->Files().OpenChosenFile(QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d"));
        ModelSectionView &m = *form->SectionView();
        EXPECT_TRUE(m.HasModel());
        m.Values[0][10][3] = 12.5;
        m.Values[0][40][8] = 800;
        return form;
    }
};

} // namespace

TEST_F(ProjectWindow, SavedProjectOpensToTheSameState)
{
    auto form = WindowWithExample();
    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Inversion.SmoothingValue = 0.2;
        contents.ProjectInfoTexts[3] = "Line 7";
    });
    prompts.texts = {QStringLiteral("start")};
    form->ModelBuffers().ModelBufferClick(1);
    const QString saved = dir.filePath("line7.t2d");
    // Opening sets the current file name to the opened file; the saved one holds the same.
    form->Document().Edit(
        Unannounced, [&](LineContents &contents) { contents.Line.CurrentFileName = saved.toStdString(); });
    form->Project().SaveProjectAs(dir.filePath("line7.prj"));
    ASSERT_TRUE(QFile::exists(saved)) << "the extension becomes .t2d";
    ASSERT_TRUE(messages.empty());

    auto other = NewWindow();
    other->Files().OpenChosenFile(saved);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_EQ(other->windowTitle(), "QeltTEM2D [line7.t2d]");
    EXPECT_TRUE(other->Document().Line().DataFileName.empty()) << "a project is no data file";
    EXPECT_TRUE(other->OptionsMenu()->isEnabled());
    const ModelSectionView &a = *form->SectionView();
    const ModelSectionView &b = *other->SectionView();
    EXPECT_EQ(b.XNodes, a.XNodes);
    EXPECT_EQ(b.ZNodes, a.ZNodes);
    EXPECT_EQ(b.Values.at(0), a.Values.at(0)) << "the model as it stood in the section";
    EXPECT_EQ(b.ColorMin, a.ColorMin);
    EXPECT_EQ(b.ColorMax, a.ColorMax);
    EXPECT_EQ(b.StationMarks.size(), 40u);
    EXPECT_EQ(other->Document().Line().Soundings.size(), 40u);
    EXPECT_EQ(other->Document().Inversion().SmoothingValue, 0.2);
    EXPECT_EQ(other->Document().ProjectInfoTexts()[3], "Line 7");
    EXPECT_EQ(other->Document().Buffers()[1].Name, "start");
    EXPECT_TRUE(other->Document().Buffers()[1].Filled());

    // What the window holds after the open is what the file holds.
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(FirstDifference(WriteProjectBytes(other->Project().CollectProject()), file.readAll()), -1);
}

TEST_F(ProjectWindow, BadProjectLeavesTheOpenLine)
{
    auto form = WindowWithExample();
    const QString saved = dir.filePath("good.t2d");
    form->Project().SaveProjectAs(saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    // Cut the project short and change the open line's state a little before opening it.
    const QString cut = dir.filePath("cut.t2d");
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(good.left(good.size() / 2));
    out.close();
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.ProjectInfoTexts[0] = "kept"; });
    const QByteArray before = WriteProjectBytes(form->Project().CollectProject());
    const QString title = form->windowTitle();

    form->Files().OpenChosenFile(cut);
    ASSERT_EQ(messages.size(), 1u) << "neither a project nor a data file";
    EXPECT_TRUE(messages[0].contains("cut.t2d"));
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(FirstDifference(WriteProjectBytes(form->Project().CollectProject()), before), -1);
}

TEST_F(ProjectWindow, SaveWithoutSoundingsDoesNothing)
{
    auto form = NewWindow();
    form->Project().SaveProjectAs(dir.filePath("empty.t2d"));
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.t2d")));
}

TEST_F(ProjectWindow, BufferStoresThenAsksAndRestoresItsOwnMesh)
{
    auto form = WindowWithExample();
    ModelSectionView &m = *form->SectionView();
    int asked = 0;
    prompts.onText = [](const QString &, const QString &, const QString &old) { return old + " kept"; };
    prompts.onQuestion = [&asked](const QString &, const QStringList &) {
        ++asked;
        return QStringLiteral("From buffer");
    };

    // An empty slot stores at once after the name.
    form->ModelBuffers().ModelBufferClick(2);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(form->Document().Buffers()[2].Name, "Model 3 kept");
    const ararofdoubleM stored = m.Values[0];
    const arofdoubleM storedX = m.XNodes;
    EXPECT_EQ(form->Document().Buffers()[2].Values, stored);
    EXPECT_EQ(form->Document().Buffers()[2].SurfaceDepths, m.SurfaceDepths);

    // A new mesh with other cells; the filled slot asks, and "From buffer" brings back the
    // stored mesh and cells.
    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Line.NodesX = {-40, 0, 200, 400, 600, 800};
        contents.Line.ModelValues.clear();
    });
    form->RefreshModelSection(false);
    ASSERT_EQ(m.XNodes.size(), 6u);
    form->ModelBuffers().ModelBufferClick(2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m.XNodes, storedX);
    EXPECT_EQ(m.Values.at(0), stored);

    // The menu shows the names and ticks the filled slots.
    form->UpdateBufferMenu();
    const QList<QAction *> items = form->BufferMenu()->actions();
    EXPECT_EQ(items.at(2)->text(), "Model 3 kept");
    EXPECT_TRUE(items.at(2)->isChecked());
    EXPECT_FALSE(items.at(0)->isChecked());

    // A data file read resets the slots and their names.
    AnswerMeshConstructor();
    form->Files().OpenChosenFile(QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d"));
    EXPECT_FALSE(form->Document().Buffers()[2].Filled());
    EXPECT_EQ(form->Document().Buffers()[2].Name, "Model 3");
}

TEST_F(ProjectWindow, UnusableColourRangeKeepsTheNewModelsRange)
{
    auto form = WindowWithExample();
    ProjectData p = form->Project().CollectProject();
    p.ColorMin = -5; // not on a logarithmic scale
    p.ColorMax = 0;
    const QString name = dir.filePath("range.t2d");
    ASSERT_TRUE(SaveProjectFile(name, p));
    auto other = NewWindow();
    ASSERT_EQ(other->Project().LoadProjectFile(name), 0);
    EXPECT_GT(other->SectionView()->ColorMin, 0.0);
    EXPECT_LT(other->SectionView()->ColorMin, other->SectionView()->ColorMax);
}

// A project's axis text asking for two billion minor ticks (and ticks of a billion pixels)
// opens with the axis bounded to what the axis dialog allows, and the section draws.
TEST_F(ProjectWindow, AxisTextsOpenBoundedToTheAxisDialog)
{
    auto form = WindowWithExample();
    ProjectData p = form->Project().CollectProject();
    for (int k : {0, 2}) {
        QStringList fields = QString::fromStdString(p.AxisTexts[size_t(k)]).split('~');
        ASSERT_GT(fields.size(), 30);
        fields[21] = QStringLiteral("2000000000");
        fields[30] = QStringLiteral("1000000000");
        p.AxisTexts[size_t(k)] = fields.join('~').toStdString();
    }
    const QString name = dir.filePath("ticks.t2d");
    ASSERT_TRUE(SaveProjectFile(name, p));
    auto other = NewWindow();
    ASSERT_EQ(other->Project().LoadProjectFile(name), 0);
    ModelSectionView &s = *other->SectionView();
    EXPECT_EQ(s.chart().bottomAxis().MinorTickCount, 1000);
    EXPECT_EQ(s.chart().leftAxis().MinorTickCount, 1000);
    EXPECT_EQ(s.chart().bottomAxis().TickLength, 1000);
    EXPECT_FALSE(s.RenderToImage().isNull());
}

// A project's style text with one damaged field (no number, a wrong word in the curves' kind
// name, a palette step count far out of range) opens with that field at its default (what a new
// window shows) and the other fields as stored, in their places.
TEST_F(ProjectWindow, ADamagedStyleFieldOpensAtItsDefaultAndTheOthersAsStored)
{
    auto form = WindowWithExample();
    const ProjectData base = form->Project().CollectProject();
    const ViewStyles defaults = NewWindow()->Document().Styles();
    // The section settings' fields after its palette of n ticks start at 2 + 2n.
    const auto sectionTail = [](const std::string &text) {
        return 2 + 2 * QString::fromStdString(text).split(' ', Qt::SkipEmptyParts)[1].toInt();
    };
    const struct {
        const char *what;
        std::function<std::string &(ViewStyles &)> text;
        QChar separator;
        qsizetype damaged, stored;
        const char *value;
        const char *bad = "4x";
    } cases[] = {
        {"section bottom axis: label angle, then separation",
         [](ViewStyles &s) -> std::string & { return s.AxisTexts[0]; }, '~', 9, 14, "37"},
        {"curve settings: first palette colour, then step count",
         [](ViewStyles &s) -> std::string & { return s.CurveSettingsText; }, ' ', 0, 13, "9"},
        {"section settings: border contrast, then wand tolerance",
         [](ViewStyles &s) -> std::string & { return s.SectionSettingsText; }, ' ',
         sectionTail(base.SectionSettingsText) + 8, sectionTail(base.SectionSettingsText) + 9, "23"},
        {"section settings: palette step count, then the first palette colour",
         [](ViewStyles &s) -> std::string & { return s.SectionSettingsText; }, ' ',
         sectionTail(base.SectionSettingsText) + 17, 2, "255", "-99999"},
        {"section settings: palette step count, then border contrast",
         [](ViewStyles &s) -> std::string & { return s.SectionSettingsText; }, ' ',
         sectionTail(base.SectionSettingsText) + 17, sectionTail(base.SectionSettingsText) + 8, "23",
         "-99999"},
    };
    const auto fields = [](const std::string &text, QChar sep) {
        return sep == ' ' ? QString::fromStdString(text).split(' ', Qt::SkipEmptyParts)
                          : QString::fromStdString(text).split(sep);
    };
    for (const auto &c : cases) {
        ProjectData p = base;
        QStringList f = fields(c.text(p), c.separator);
        f[c.damaged] = QString::fromLatin1(c.bad);
        f[c.stored] = QString::fromLatin1(c.value);
        c.text(p) = f.join(c.separator).toStdString();
        const QString name = dir.filePath("damaged.t2d");
        ASSERT_TRUE(SaveProjectFile(name, p)) << c.what;
        auto other = NewWindow();
        ASSERT_EQ(other->Project().LoadProjectFile(name), 0) << c.what;
        ViewStyles opened = other->Document().Styles();
        ViewStyles fresh = defaults;
        const QStringList shown = fields(c.text(opened), c.separator);
        ASSERT_EQ(shown.size(), f.size()) << c.what;
        EXPECT_EQ(shown[c.damaged], fields(c.text(fresh), c.separator)[c.damaged]) << c.what;
        EXPECT_EQ(shown[c.stored], QString::fromLatin1(c.value)) << c.what;
    }

    // A wrong word in the curves' kind name: the curves take the rest of their style.
    ProjectData p = base;
    QStringList f = form->DataChart().ObservedCurves().DefaultStyleText.split('~');
    ASSERT_GT(f.size(), 41);
    f[41] = QStringLiteral("x");
    f[6] = QStringLiteral("37"); // the marks' angle
    p.CurveStyleText = f.join('~').toStdString();
    const QString name = dir.filePath("damaged.t2d");
    ASSERT_TRUE(SaveProjectFile(name, p));
    auto other = NewWindow();
    ASSERT_EQ(other->Project().LoadProjectFile(name), 0);
    const multigraph &curves = other->DataChart().ObservedCurves();
    ASSERT_FALSE(curves.Series.empty());
    for (const LineSeries *curve : curves.Series)
        EXPECT_EQ(curve->Marks.Angle, 37);
}

// The project's view settings go to the section before its model is built: the built section
// keeps them, its margins as stored from one end of Model setup's range to the other.
TEST_F(ProjectWindow, ProjectSettingsHoldOverTheBuiltSection)
{
    auto form = WindowWithExample();
    ModelSectionView &section = *form->SectionView();
    for (const int margin : {0, 10, 100}) {
        SCOPED_TRACE(testing::Message() << "bottom margin " << margin);
        section.MarginBottom = margin;
        ProjectData p = form->Project().CollectProject();
        p.SectionSettingsText = section.SettingsToText();
        p.ColorMin = 20;
        p.ColorMax = 500;
        const QString name = dir.filePath("margins.t2d");
        ASSERT_TRUE(SaveProjectFile(name, p));
        auto other = NewWindow();
        ASSERT_EQ(other->Project().LoadProjectFile(name), 0);
        const ModelSectionView &opened = *other->SectionView();
        EXPECT_EQ(opened.MarginBottom, margin);
        EXPECT_EQ(opened.MarginLeft, section.MarginLeft);
        EXPECT_EQ(opened.MarginRight, section.MarginRight);
        EXPECT_EQ(opened.MarginTop, section.MarginTop);
        EXPECT_EQ(opened.ColorMin, 20);
        EXPECT_EQ(opened.ColorMax, 500);
        EXPECT_EQ(other->Document().Styles().SectionSettingsText, other->SectionView()->SettingsToText());
    }
}

// The window's whole state through a save and an open: boreholes the user loaded, an axis
// style, the graphics-setup colours and curve style, the UTM zone, boundaries, a buffer, a
// background, the plotted quantity and the engine. A second line then leaves none of it.
TEST_F(ProjectWindow, EveryKindOfStateSurvivesSaveAndOpen)
{
    auto form = WindowWithExample();
    geology::arcar holes(2);
    for (int k = 0; k < 2; ++k) {
        holes[size_t(k)].Kind = 0;
        holes[size_t(k)].Position = 100.0 + 300.0 * k;
        holes[size_t(k)].Title = "BH" + std::to_string(k + 1);
        holes[size_t(k)].Points = {{0, 10}, {20, 30.0 + k}, {40, 50}};
    }
    const QString crt = dir.filePath("holes.crt");
    geology::WriteCarotageFile(crt, holes);
    prompts.files = {crt};
    prompts.texts = {QStringLiteral("0")};
    form->Boreholes().LoadBoreholeData();
    ASSERT_EQ(form->Boreholes().Boreholes.size(), 2u);

    // The styles as the user changes them: an axis in the axis editor, the curves' colours and
    // style in "Graphics setup".
    EditSectionBottomAxis(*form->SectionView(), 7, 9);
    ASSERT_EQ(form->SectionView()->chart().bottomAxis().MinorTickCount, 7);
    multigraph &curves = form->DataChart().ObservedCurves();
    // The series editor of "Options" changes the curves' point style.
    prompts.onDialog = [](QDialog &d) {
        if (auto *editor = qobject_cast<SeriesEditorForm *>(&d))
            editor->CBPointStyle->setCurrentIndex(int(PointerShape::Diamond));
        return int(QDialog::Rejected); // "Close"
    };
    {
        GraphicsSetupDialog setup;
        setup.SetPrompts(prompts);
        setup.Multigraph = &curves;
        setup.LoadFromMultigraph();
        setup.show();
        setup.abcColorComboBox[1]->setColor(12345);
        setup.ColorBoxChange();        // a colour chosen in the box
        setup.LineColorCheck->click(); // uniform line colour
        setup.OptionsButton->click();
    }
    prompts.onDialog = nullptr;
    ASSERT_EQ(curves.Series.front()->pointer.style, PointerShape::Diamond);
    ASSERT_EQ(curves.PaletteColors[0], 12345);
    ASSERT_TRUE(curves.UniformLineColor);
    // Each edit is the document's at once.
    const ViewStyles &edited = form->Document().Styles();
    EXPECT_EQ(edited.AxisTexts[0], AxisToText(form->SectionView()->chart().bottomAxis()).toStdString());
    EXPECT_EQ(edited.CurveSettingsText, curves.SettingsToText());
    EXPECT_EQ(edited.CurveStyleText, curves.StyleText.toStdString());
    form->Document().SetUtmZone(-33);
    const BoundaryList boundaries = {{{50, 10}, {300, 40}, {700, 15}}};
    form->Boundaries().SetBoundaries(boundaries);
    prompts.texts = {QStringLiteral("kept")};
    form->ModelBuffers().ModelBufferClick(2);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString png = dir.filePath("scan.png");
    ASSERT_TRUE(picture.save(png, "PNG"));
    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.BackgroundShown = form->Background().LoadBackgroundImage(png, false, 100, 0, 500, 120);
    });
    ASSERT_TRUE(form->Document().BackgroundShown());
    form->Document().Edit(Unannounced, [&](LineContents &contents) { contents.PlottedQuantity = 1; });
    form->DataChart().PlotObservedData();
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.PseudoInversionEngine = true; });

    const QString saved = dir.filePath("every.t2d");
    // What opening it sets.
    form->Document().Edit(
        Unannounced, [&](LineContents &contents) { contents.Line.CurrentFileName = saved.toStdString(); });
    form->Project().SaveProjectAs(saved);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    const ProjectData before = form->Project().CollectProject();

    auto other = NewWindow();
    ASSERT_EQ(other->Document().GeoReference().UtmZone, DefaultUtmZone);
    other->Files().OpenChosenFile(saved);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    const ProjectData after = other->Project().CollectProject();
    ASSERT_EQ(after.Boreholes.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(after.Boreholes[k].Title, before.Boreholes[k].Title);
        EXPECT_EQ(after.Boreholes[k].Position, before.Boreholes[k].Position);
        EXPECT_EQ(after.Boreholes[k].Points.size(), before.Boreholes[k].Points.size());
    }
    ExpectSameStyles(other->Document().Styles(), form->Document().Styles());
    EXPECT_EQ(after.AxisTexts, before.AxisTexts);
    EXPECT_EQ(other->SectionView()->chart().bottomAxis().MinorTickCount, 7);
    EXPECT_EQ(after.CurveSettingsText, before.CurveSettingsText);
    EXPECT_EQ(other->DataChart().ObservedCurves().LineColor, curves.LineColor);
    EXPECT_TRUE(other->DataChart().ObservedCurves().UniformLineColor);
    EXPECT_EQ(other->DataChart().ObservedCurves().Series.front()->pointer.style, PointerShape::Diamond);
    EXPECT_EQ(other->DataChart().ObservedCurves().PaletteColors[0], 12345);
    EXPECT_EQ(after.CurveStyleText, before.CurveStyleText);
    EXPECT_EQ(other->Document().GeoReference().UtmZone, -33);
    EXPECT_EQ(other->Document().BoundaryNodes(), boundaries);
    EXPECT_EQ(other->Document().Buffers()[2].Name, "kept");
    EXPECT_EQ(other->Document().Buffers()[2].Values, form->Document().Buffers()[2].Values);
    EXPECT_TRUE(other->Document().BackgroundShown());
    EXPECT_EQ(after.Kept.Background.FileName, png.toStdString());
    EXPECT_EQ(after.Kept.Background.Corners, before.Kept.Background.Corners);
    EXPECT_EQ(other->Document().PlottedQuantity(), 1) << "a project keeps its plotted quantity";
    EXPECT_TRUE(other->Document().Inversion().PseudoInversionEngine);
    // Field by field is byte by byte: the window holds what the first one saved.
    EXPECT_EQ(FirstDifference(WriteProjectBytes(after), WriteProjectBytes(before)), -1);

    // A second line replaces the first whole.
    AnswerMeshConstructor();
    other->Files().OpenChosenFile(QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d"));
    EXPECT_TRUE(other->Boreholes().Boreholes.empty());
    EXPECT_TRUE(other->Document().BoundaryNodes().empty());
    EXPECT_FALSE(other->Document().BackgroundShown());
    EXPECT_FALSE(other->SectionView()->BackgroundTool->active);
    EXPECT_FALSE(other->Project().CollectProject().Kept.Background.Shown);
}

// A style changed in the section's own menus is the document's at once, and the project keeps
// it: the colour bar hidden, the colour scale switched.
TEST_F(ProjectWindow, SectionMenuStylesReachTheDocumentAndTheProject)
{
    auto form = WindowWithExample();
    ModelSectionView &section = *form->SectionView();
    const int scale = section.ScaleMode;
    section.ColorBarMenuClick(6);
    ASSERT_NE(section.ScaleMode, scale);
    EXPECT_EQ(form->Document().Styles().SectionSettingsText, section.SettingsToText());
    EXPECT_EQ(form->Document().Styles().ColorMin, section.ColorMin);
    EXPECT_TRUE(form->Project().HasUnsavedChanges());
    form->Project().MarkLineSaved();
    section.DisplayMenuClick(3);
    ASSERT_FALSE(section.ColorBarVisible);
    EXPECT_EQ(form->Document().Styles().SectionSettingsText, section.SettingsToText());
    EXPECT_TRUE(form->Project().HasUnsavedChanges());

    const QString saved = dir.filePath("styles.t2d");
    form->Project().SaveProjectAs(saved);
    auto other = NewWindow();
    other->Files().OpenChosenFile(saved);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_FALSE(other->SectionView()->ColorBarVisible);
    EXPECT_EQ(other->SectionView()->ScaleMode, section.ScaleMode);
    ExpectSameStyles(other->Document().Styles(), form->Document().Styles());
}

// A damaged project is refused with the project reader's reason, not the data reader's.
TEST_F(ProjectWindow, DamagedProjectSaysWhy)
{
    auto form = WindowWithExample();
    const QString saved = dir.filePath("long.t2d");
    form->Project().SaveProjectAs(saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::Append));
    const double extra = 1.0;
    file.write(reinterpret_cast<const char *>(&extra), 8);
    file.close();
    form->Files().OpenChosenFile(saved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("after its last section")) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains("survey type")) << messages[0].toStdString();
}

// A project with one datum or weight that is no number (an infinite datum hung a Born run on the
// window's thread, with no way to stop it) is refused with its reason; the open line stays.
TEST_F(ProjectWindow, ProjectWithADatumThatIsNoNumberIsRefusedWithItsReason)
{
    auto form = WindowWithExample();
    const std::size_t soundings = form->Document().Line().Soundings.size();
    const double kept = form->Document().Line().Soundings[2].Observed[0][1];
    struct Case {
        int kind; // 0 observed value, 1 weight
        double value;
        const char *reason;
    } const cases[] = {
        {0, INFINITY, "Sounding 3: the observed value Inf of channel 2 is not a usable number."},
        {1, NAN, "Sounding 3: the weight NaN of channel 2 is not a usable number."}};
    for (const Case &c : cases) {
        ProjectData p = form->Project().CollectProject();
        (c.kind == 0 ? p.Line.Soundings[2].Observed[0] : p.Line.Soundings[2].Weights[0])[1] = c.value;
        const QString name = dir.filePath("no-number.t2d");
        ASSERT_TRUE(SaveProjectFile(name, p));
        messages.clear();
        form->Files().OpenChosenFile(name);
        ASSERT_EQ(messages.size(), 1u) << c.reason;
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.reason))) << messages[0].toStdString();
        EXPECT_EQ(form->Document().Line().Soundings.size(), soundings);
        EXPECT_EQ(form->Document().Line().Soundings[2].Observed[0][1], kept);
    }
}

// A frequency listed twice (600 Hz on a coaxial line) left pseudo-2D without a field there
// (misfit NaN, "stopped", exit status 0). File > Open refuses a data file or a project that
// lists one twice, naming it, and the open line stays.
TEST_F(ProjectWindow, AFrequencyListedTwiceIsRefusedByBothReadersNamingIt)
{
    auto form = WindowWithExample();
    const std::size_t soundings = form->Document().Line().Soundings.size();
    const QString data = dir.filePath("twice.t2d");
    QFile file(data);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("3\n20\n1\n600 600 3750\npos 0\nmod 0.01 0.01 0.05\npos 10\nmod 0.01 0.01 0.05\n");
    file.close();
    messages.clear();
    OpenApplyingMesh(*form, data);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("Line 4: the frequency 600 Hz is listed twice"))
        << messages[0].toStdString();
    EXPECT_EQ(form->Document().Line().Soundings.size(), soundings);

    // The same in a project: the project reader's reason.
    ProjectData p = form->Project().CollectProject();
    LineState &line = p.Line;
    line.TimeDomain = false;
    line.AngularFrequencies.clear();
    for (std::size_t k = 0; k < line.TimeGates.size(); ++k)
        line.AngularFrequencies.push_back(2 * 3.14159265358979323846 * (k == 0 ? 600.0 : 600.0 * double(k)));
    line.RelinkActiveChannels();
    for (rxtx &s : line.Soundings)
        s.SurveyType = qelt::SurveyType::HmdAcrossLine;
    const QString project = dir.filePath("twice-project.t2d");
    ASSERT_TRUE(SaveProjectFile(project, p));
    messages.clear();
    OpenApplyingMesh(*form, project);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("The frequency 600 Hz is listed twice")) << messages[0].toStdString();
    EXPECT_EQ(form->Document().Line().Soundings.size(), soundings);
    EXPECT_TRUE(form->Document().Line().TimeDomain);
}

// Values no run can use, opened through File > Open: a model cell is refused with its reason and
// the open line stays; a smoothness ratio that overflows the solver, a LinLog barrier at or above a
// tenth of the line's largest value (234.467 here), a sensor height below the ground or a ramp too
// short for the Born time transform or longer than the pulse opens as the default, and the window
// says so. Every value a run can use opens as it is.
TEST_F(ProjectWindow, ValuesNoDialogOrImportMakesAreRefusedOrTakeTheDefault)
{
    auto form = WindowWithExample();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char *cellReason = "The model holds a cell that is not a number from 1e-15 to 1e15 Ohm m.";
    enum class Outcome { Opened, Refused, Noted };
    enum class Field { Cell, Ratio, Height, Ramp, Barrier };
    const auto at = [](ProjectData &p, Field f) -> double & {
        switch (f) {
        case Field::Cell:
            return p.Line.ModelValues[3][2];
        case Field::Ratio:
            return p.Inversion.SmoothingRatio;
        case Field::Height:
            return p.Line.SensorHeight;
        case Field::Ramp:
            return p.Line.RampTime;
        case Field::Barrier:
            break;
        }
        return p.Inversion.LinLogBarrier;
    };
    struct Case {
        Field field;
        double value;
        Outcome outcome;
        const char *says;
    } const cases[] = {
        {Field::Cell, 4.9e-324, Outcome::Refused, cellReason},
        {Field::Cell, 0, Outcome::Refused, cellReason},
        {Field::Cell, -1, Outcome::Refused, cellReason},
        {Field::Cell, nan, Outcome::Refused, cellReason},
        {Field::Ratio, 1e308, Outcome::Noted, "The smoothness ratio 1e+308 is out of range"},
        {Field::Ratio, 1e60, Outcome::Noted, "The smoothness ratio"},
        {Field::Ratio, 0, Outcome::Noted, "The smoothness ratio"},
        {Field::Ratio, nan, Outcome::Noted, "The smoothness ratio"},
        {Field::Ratio, 2e9, Outcome::Opened, ""},
        {Field::Ratio, 200, Outcome::Opened, ""},
        {Field::Ratio, 0.0005, Outcome::Opened, ""},
        // Earlier versions wrote heights below the ground and ramps too short or longer than the
        // pulse (0.01 s here): they open as the array on the ground and no ramp. Values no version
        // wrote are refused.
        {Field::Height, -0.5, Outcome::Noted, "The sensor height -0.5 m is below the ground; 0 m is used."},
        {Field::Height, -20, Outcome::Noted, "The sensor height -20 m"},
        {Field::Height, -2e5, Outcome::Refused, "The sensor height -200000 is out of range (0 to 100000 m)."},
        {Field::Height, 2, Outcome::Opened, ""},
        {Field::Ramp, 4.9e-324, Outcome::Noted,
         "The ramp 4.94066e-324 s is out of range (0 or from 1e-300 s to the pulse length 0.01 s); no ramp "
         "(0 s) is used."},
        {Field::Ramp, 1e-310, Outcome::Noted, "The ramp 1e-310 s is out of range"},
        {Field::Ramp, 0.5, Outcome::Noted, "The ramp 0.5 s is out of range"},
        {Field::Ramp, nan, Outcome::Refused, "The ramp NaN s is out of range"},
        {Field::Ramp, 1e-300, Outcome::Opened, ""},
        {Field::Ramp, 0.01, Outcome::Opened, ""},
        {Field::Barrier, 1e308, Outcome::Noted,
         "The LinLog barrier 1e308 is out of range for the line's data: it must be 0 for the logarithm, a "
         "negative number for the automatic barrier, or from 2.34467e-298 to below 23.4467, a tenth of the "
         "largest observed value 234.467. The default 0 is used."},
        {Field::Barrier, 2e9, Outcome::Noted, "The LinLog barrier 2000000000 is out of range"},
        {Field::Barrier, 23.5, Outcome::Noted, "The LinLog barrier 23.5 is out of range"},
        {Field::Barrier, 4.9e-324, Outcome::Noted, "The LinLog barrier 4.94066e-324 is out of range"},
        {Field::Barrier, nan, Outcome::Noted, "The LinLog barrier"},
        {Field::Barrier, 23, Outcome::Opened, ""},
        {Field::Barrier, 1e-290, Outcome::Opened, ""},
        {Field::Barrier, -1, Outcome::Opened, ""},
    };
    const ProjectData good = form->Project().CollectProject();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.field)) + ": " + std::to_string(c.value) + ": " + c.says);
        ProjectData p = good;
        at(p, c.field) = c.value;
        const QString name = dir.filePath("out-of-range.t2d");
        ASSERT_TRUE(SaveProjectFile(name, p));
        const QByteArray before = WriteProjectBytes(form->Project().CollectProject());
        const QString title = form->windowTitle();
        messages.clear();
        form->Files().OpenChosenFile(name);
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(messages.size(), 1u);
            EXPECT_TRUE(!messages.empty() && messages[0].contains(c.says));
            EXPECT_EQ(form->windowTitle(), title);
            EXPECT_EQ(FirstDifference(WriteProjectBytes(form->Project().CollectProject()), before), -1);
            continue;
        }
        EXPECT_EQ(form->Document().Line().ModelValues, p.Line.ModelValues) << "the project opens";
        ProjectData opened = form->Project().CollectProject();
        if (c.outcome == Outcome::Opened) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(at(opened, c.field), c.value);
            continue;
        }
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_TRUE(!messages.empty() && messages[0].contains(c.says));
        ProjectData defaults;
        EXPECT_EQ(at(opened, c.field), at(defaults, c.field)) << "the default";
    }
}

// A project of a later version than this program reads is refused, naming both versions: read as
// far as this program knows it, it would lose at the next save what the later version added.
TEST_F(ProjectWindow, ProjectOfALaterVersionIsRefusedNamingBothVersions)
{
    auto form = WindowWithExample();
    QByteArray bytes = WriteProjectBytes(form->Project().CollectProject());
    const QString name = dir.filePath("later.t2d");
    for (double version : {double(ProjectVersion + 1), 1000.0}) {
        SCOPED_TRACE(version);
        qToLittleEndian(version, bytes.data() + sizeof(double));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const QByteArray before = WriteProjectBytes(form->Project().CollectProject());
        messages.clear();
        form->Files().OpenChosenFile(name);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0],
                  QStringLiteral("The file later.t2d was not opened.\nThe project is of version %1, "
                                 "from a later version of the program; this one reads projects up "
                                 "to version %2.")
                      .arg(version)
                      .arg(ProjectVersion));
        EXPECT_EQ(FirstDifference(WriteProjectBytes(form->Project().CollectProject()), before), -1);
    }
    // The version this program writes opens.
    qToLittleEndian(double(ProjectVersion), bytes.data() + sizeof(double));
    ProjectData read;
    EXPECT_TRUE(ReadProjectBytes(bytes, read));
}

// A name without the extension saves under "<name>.t2d"; an existing file of that name is
// replaced only when the user agrees.
TEST_F(ProjectWindow, SaveUnderTheExtendedNameAsksBeforeReplacing)
{
    auto form = WindowWithExample();
    const QString target = dir.filePath("line7.t2d");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    QString answer = QStringLiteral("No");
    prompts.onQuestion = [&](const QString &, const QStringList &) { return answer; };
    form->Project().SaveProjectAs(dir.filePath("line7"));
    const QStringList asked = prompts.Questions();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("line7.t2d already exists.\nDo you want to replace it?"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "keep me");
    old.close();

    answer = QStringLiteral("Yes");
    form->Project().SaveProjectAs(dir.filePath("line7"));
    EXPECT_EQ(prompts.Questions().size(), 2);
    ProjectData read;
    EXPECT_EQ(LoadProjectFile(target, read), 0);
    // The name the dialog already asked about is not asked again.
    form->Project().SaveProjectAs(target);
    EXPECT_EQ(prompts.Questions().size(), 2);
}

// Settings outside their dialogs' ranges open as the defaults, and the window says which.
TEST_F(ProjectWindow, OutOfRangeSettingsOpenAsDefaultsWithAMessage)
{
    auto form = WindowWithExample();
    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Inversion.IterationsNumber = -7;
        contents.Inversion.HostModelsNumber = 2000000000;
    });
    const QString saved = dir.filePath("odd.t2d");
    form->Project().SaveProjectAs(saved);
    ASSERT_TRUE(messages.empty());

    auto other = NewWindow();
    other->Files().OpenChosenFile(saved);
    EXPECT_EQ(other->Document().Line().Soundings.size(), 40u) << "the project opens";
    EXPECT_EQ(other->Document().Inversion().IterationsNumber, InversionSettings().IterationsNumber);
    EXPECT_EQ(other->Document().Inversion().HostModelsNumber, InversionSettings().HostModelsNumber);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("iterations number -7")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("host models number 2000000000")) << messages[0].toStdString();
}
