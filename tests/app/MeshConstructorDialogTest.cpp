// The mesh constructor dialog: settings shown, "Apply" refused for unusable entries and
// accepted with the nodes handed to the line and the model section, the depth read-out, the
// step warning and the preview.
#include "app/MeshConstructorDialog.h"
#include "app/MainWindow.h"
#include "app/MeshPreview.h"
#include "app/ModelSectionHost.h"
#include "common/FakePrompts.h"
#include "common/MainWindowFixture.h"
#include "common/SyntheticLine.h"
#include "core/ModelSection.h"
#include "linefiles/InversionRun.h"
#include "linefiles/ProjectFile.h"
#include "numerics/Numerics.h"

#include "InvertTool.h"
#include "SynthTool.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "common/TestFigures.h"
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace qelt;

namespace
{

struct FakeHost : ModelSectionHost {
    std::vector<bool> refreshes;
    int paneShown = 0;
    void RefreshModelSection(bool keepMesh) override { refreshes.push_back(keepMesh); }
    void ShowSectionPane() override { ++paneShown; }
};

struct MeshConstructorDialogTest : ::testing::Test {
    LineState line;
    MeshConstructorSettings settings;
    FakeHost host;
    FakePrompts prompts;
    std::vector<QString> &messages = prompts.said;

    void SetUp() override
    {
        test::SyntheticLine{.Type = 5, .ArraySize = 50, .Positions = test::StationRow(0, 10, 4)}.FillInto(
            line);
        for (rxtx &s : line.Soundings)
            s.PosExtra = 5;
        line.StationSpacing = 10;
        settings.FirstThickness = 1;
        settings.IncrementalFactor = 2;
        settings.LayerCount = 3;
        settings.ExtraCells = 2;
        settings.StepIndex = 3;
        settings.StartResistivity = 250;
    }

    // A coincident loop of the given size, stations 8 m apart, with gates to 4 ms over 50 ohm-m
    // (the late-time values of that half-space): its latest gate sees to 141 m.
    void MakeLineOverAHalfSpace(double size)
    {
        constexpr double Rho = 50, Mu0 = 4e-7 * 3.14159265358979323846;
        const double area = 3.14159265358979323846 * size * size / 4;
        test::SyntheticLine{.Type = 4,
                            .ArraySize = size,
                            .Channels = {1e-5, 1e-4, 1e-3, 4e-3},
                            .Positions = test::StationRow(0, 8, 6),
                            .Components = 1,
                            .Values =
                                [&](int, int, int k) {
                                    const double t = line.TimeGates[std::size_t(k)];
                                    return Mu0 * area * area / (20 * t) * std::pow(4e-7 / (t * Rho), 1.5);
                                }}
            .FillInto(line);
    }

    std::unique_ptr<MeshConstructorDialog> Make()
    {
        auto d = std::make_unique<MeshConstructorDialog>(line, settings, &host);
        d->SetPrompts(prompts);
        return d;
    }
};

void Retype(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_F(MeshConstructorDialogTest, ShowsSettings)
{
    settings.FirstThickness = 4.3;
    settings.IncrementalFactor = 1.15;
    settings.LayerCount = 15;
    auto d = Make();
    EXPECT_EQ(d->StartHeightEdit()->text(), "4.3");
    EXPECT_EQ(d->FactorEdit()->text(), "1.15");
    EXPECT_EQ(d->ResistivityEdit()->text(), "250");
    EXPECT_EQ(d->LayersSpin()->value(), 15);
    EXPECT_EQ(d->ExtraCellsSpin()->value(), 2);
    EXPECT_EQ(d->StepList()->currentText(), "1");
    EXPECT_EQ(d->MaximalDepthEdit()->text(), "205") << "4.3 × (1.15^15 − 1) / 0.15 = 204.6";
}

// What the dialog shows is what "Apply" builds, and what qelt-invert builds for the same settings
// (ApplyAutomaticMesh): a start height that its rounded text would change is shown with
// every digit it needs, and the depth and the note are those of the mesh built, one figure in both
// (to three digits). Rounded to one decimal, 0.86 m would build 42.8 m under a read-out of 40.9 m,
// and 0.149 m a mesh a third shallower.
TEST_F(MeshConstructorDialogTest, ShowsTheMeshThatApplyAndTheToolBuild)
{
    // A 20 m coincident loop: its latest gate sees to 141 m, below every mesh here.
    MakeLineOverAHalfSpace(20);
    line.StationSpacing = 8;
    const struct {
        double height, factor;
        const char *heightText, *factorText, *depth;
    } cases[] = {
        {0.86, 1.15, "0.86", "1.15", "40.9"},
        {0.8599633919999998, 1.15, "0.8599633919999998", "1.15", "40.9"}, // e.g. from a project
        {0.149, 1.15, "0.149", "1.15", "7.09"},
        {0.15, 1.15, "0.15", "1.15", "7.14"},
        {0.15, 1.125, "0.15", "1.125", "5.82"},
        {0.5, 1.15, "0.5", "1.15", "23.8"}, // the rounded text where it reads back
        {2.2, 1.15, "2.2", "1.15", "105"}, // whole metres from 100 m
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heightText);
        settings.FirstThickness = c.height;
        settings.IncrementalFactor = c.factor;
        settings.LayerCount = 15;
        MeshConstructorSettings proposed = settings;
        LineState toolLine = line;
        ModelSection toolSection;
        ASSERT_TRUE(ApplyAutomaticMesh(toolLine, proposed, toolSection, nullptr));

        auto d = Make();
        d->show();
        EXPECT_EQ(d->StartHeightEdit()->text(), c.heightText);
        EXPECT_EQ(d->FactorEdit()->text(), c.factorText);
        const QString depth = d->MaximalDepthEdit()->text();
        EXPECT_EQ(depth, c.depth);
        // The note names the built mesh's bottom with the read-out's figure.
        EXPECT_EQ(d->DepthNote()->text().toStdString(), ShallowMeshNote(line, toolLine.NodesZ.back()));
        EXPECT_TRUE(d->DepthNote()->text().startsWith(QStringLiteral("The mesh ends at %1 m,").arg(depth)))
            << d->DepthNote()->text().toStdString();
        line.NodesZ.clear();
        ASSERT_TRUE(d->ApplyMesh());
        EXPECT_EQ(line.NodesZ, toolLine.NodesZ);
        EXPECT_EQ(QString::fromStdString(MeshDepthText(line.NodesZ.back())), depth);
        EXPECT_EQ(settings.FirstThickness, c.height) << "Apply keeps the value shown";
    }
}

TEST_F(MeshConstructorDialogTest, ApplyBuildsTheMesh)
{
    auto d = Make();
    d->show();
    EXPECT_EQ(d->MaximalDepthEdit()->text(), "7");
    QTest::mouseClick(d->ApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(line.NodesX, (arofdoubleM{-25, -15, -5, 5, 15, 25, 35, 45, 55}));
    EXPECT_EQ(line.NodesZ, (arofdoubleM{0, 1, 3, 7}));
    ASSERT_EQ(line.ReliefValues.size(), 9u);
    EXPECT_EQ(line.ReliefValues[4].re, 15.0);
    EXPECT_EQ(line.ReliefValues[4].im, 5.0);
    EXPECT_EQ(host.refreshes, std::vector<bool>{true});
    EXPECT_EQ(host.paneShown, 1);
    EXPECT_EQ(settings.StartResistivity, 250.0);
}

TEST_F(MeshConstructorDialogTest, ApplyRefusesUnusableEntries)
{
    struct Entry {
        const char *what;
        QLineEdit *(MeshConstructorDialog::*edit)() const;
        const char *text;
    };
    const Entry cases[] = {
        {"start height 0", &MeshConstructorDialog::StartHeightEdit, "0"},
        {"start height above 10000", &MeshConstructorDialog::StartHeightEdit, "20000"},
        {"unreadable start height", &MeshConstructorDialog::StartHeightEdit, "1m"},
        {"factor below 0.5", &MeshConstructorDialog::FactorEdit, "0.4"},
        {"empty factor", &MeshConstructorDialog::FactorEdit, ""},
        {"unreadable resistivity", &MeshConstructorDialog::ResistivityEdit, "abc"},
        {"negative resistivity", &MeshConstructorDialog::ResistivityEdit, "-5"},
        // Cells a project or an import would refuse.
        {"denormal resistivity", &MeshConstructorDialog::ResistivityEdit, "4.9e-324"},
        {"resistivity above 1e15", &MeshConstructorDialog::ResistivityEdit, "2e15"},
    };
    for (const Entry &c : cases) {
        auto d = Make();
        d->show();
        Retype((d.get()->*c.edit)(), c.text);
        messages.clear();
        EXPECT_FALSE(d->ApplyMesh()) << c.what;
        EXPECT_EQ(messages.size(), 1u) << c.what;
        EXPECT_TRUE(d->isVisible()) << c.what << ": the dialog stays open";
        EXPECT_TRUE(line.NodesX.empty()) << c.what;
        EXPECT_TRUE(host.refreshes.empty()) << c.what;
        EXPECT_EQ(settings.FirstThickness, 1.0) << c.what << ": settings unchanged";
        d->reject();
    }
    // A comma is a decimal point.
    auto d = Make();
    Retype(d->FactorEdit(), "1,5");
    EXPECT_TRUE(d->ApplyMesh());
    EXPECT_EQ(line.NodesZ, (arofdoubleM{0, 1, 2.5, 4.75}));
}

TEST_F(MeshConstructorDialogTest, ApplyRefusesAStepWithTooManyColumns)
{
    line.StationSpacing = 1e-6;
    auto d = Make();
    EXPECT_FALSE(d->ApplyMesh());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(line.NodesX.empty());
}

TEST_F(MeshConstructorDialogTest, DepthReadOutFollowsUsableEdits)
{
    auto d = Make();
    Retype(d->StartHeightEdit(), "2");
    EXPECT_EQ(d->MaximalDepthEdit()->text(), "14");
    Retype(d->StartHeightEdit(), "x");
    EXPECT_EQ(d->MaximalDepthEdit()->text(), "14") << "an unreadable entry leaves the read-out";
    d->LayersSpin()->setValue(4);
    EXPECT_EQ(d->MaximalDepthEdit()->text(), "14") << "still unreadable";
    Retype(d->StartHeightEdit(), "1");
    EXPECT_EQ(d->MaximalDepthEdit()->text(), "15");
}

TEST_F(MeshConstructorDialogTest, WarnsOfATooBigStepButKeepsIt)
{
    auto d = Make();
    d->StepList()->setCurrentIndex(6); // 8 × 10 m against gaps of 10 m
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Too big step");
    d->StepList()->setCurrentIndex(2);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(d->ApplyMesh());
    EXPECT_EQ(settings.StepIndex, 2);
    EXPECT_EQ(line.NodesX.front(), -2.5 - 2 * 5);
}

TEST_F(MeshConstructorDialogTest, PreviewOutlinesTheCells)
{
    line.Soundings[3].PosExtra = 25; // a sloping surface
    auto d = Make();
    d->resize(500, 400);
    d->show();
    d->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(settings.XNodeArray.size(), 9u) << "showing the preview builds the nodes";
    const QImage image = d->Preview()->Render(QSize(400, 300));
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 1000);
    EXPECT_EQ(qGray(image.pixel(200, 2)), 255) << "above the highest surface node nothing is drawn";
    SaveTestFigure(image, QStringLiteral("qelt-mesh-preview.png"));
}

TEST_F(MeshConstructorDialogTest, FieldsNameTheirUnitsAndThePreviewMarksTheStations)
{
    line.Soundings[2].PosExtra = 12; // a hill at the third station
    auto d = Make();
    d->resize(500, 400);
    d->show();
    d->Tabs()->setCurrentIndex(1);
    QStringList labels;
    for (const QLabel *l : d->findChildren<QLabel *>())
        labels << l->text().trimmed();
    EXPECT_TRUE(labels.contains("Start height, m")) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains("Maximal depth, m"));
    bool ohmMetres = false;
    for (const QGroupBox *g : d->findChildren<QGroupBox *>())
        ohmMetres |= g->title().contains(QStringLiteral("resistivity, \u03A9\u00B7m"));
    EXPECT_TRUE(ohmMetres);

    // Each station: a red mark just above the surface where the station stands, in the plot's
    // own linear scale from the first to the last node and from the deepest to the highest.
    const QSize size(420, 320);
    const QImage image = d->Preview()->Render(size);
    const QRect plot = MeshPreview::PlotRect(size);
    const arofdoubleM &x = settings.XNodeArray, &surface = settings.SurfaceElevations,
                      &z = settings.ZNodeArray;
    ASSERT_GE(x.size(), 2u);
    const double top = *std::max_element(surface.begin(), surface.end()) - z.front();
    const double bottom = *std::min_element(surface.begin(), surface.end()) - z.back();
    for (const rxtx &s : line.Soundings) {
        // The surface between the two nodes around the station.
        const size_t i = size_t(std::upper_bound(x.begin(), x.end(), s.Position) - x.begin());
        ASSERT_TRUE(i > 0 && i < x.size());
        const double t = (s.Position - x[i - 1]) / (x[i] - x[i - 1]);
        const double ground = surface[i - 1] + t * (surface[i] - surface[i - 1]);
        const int px =
            plot.left() + int(std::lround((s.Position - x.front()) / (x.back() - x.front()) * plot.width()));
        const int py = plot.top() + int(std::lround((top - ground) / (top - bottom) * plot.height()));
        const QColor c = image.pixelColor(px, py - 5);
        EXPECT_TRUE(c.red() > 180 && c.green() < 80) << s.Position << " " << c.name().toStdString();
    }
    // Left of the plot and below it: the axes' labels.
    int ink = 0;
    for (int yy = plot.bottom() + 3; yy < size.height(); ++yy)
        for (int xx = plot.left(); xx < plot.right(); ++xx)
            ink += qGray(image.pixel(xx, yy)) < 128;
    EXPECT_GT(ink, 100);
    SaveTestFigure(d->grab(), QStringLiteral("mesh-constructor-preview.png"));
}

TEST_F(MeshConstructorDialogTest, TellsWhenTheMeshEndsAboveWhatTheLatestGatesSee)
{
    // An 8 m coincident loop with gates to 4 ms over 50 ohm-m (the late-time values of that
    // half-space): the proposed mesh ends at 23.8 m, the latest gate sees to a quarter of its
    // diffusion depth, 1262 m * sqrt(50 * 0.004) / 4 = 141 m.
    MakeLineOverAHalfSpace(8);
    SetMeshDefaultsFromStations(line, settings);
    auto d = Make();
    d->resize(560, 420);
    d->show();
    QLabel *note = d->DepthNote();
    EXPECT_EQ(d->MaximalDepthEdit()->text(), "23.8");
    ASSERT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith("The mesh ends at 23.8 m, but the latest gates see deeper"))
        << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(
        "(50 \u03a9\u00b7m) the gate at 4 ms draws half its sensitivity from below 141 m"))
        << note->text().toStdString();
    SaveTestFigure(d->grab(), QStringLiteral("mesh-constructor-depth-note.png"));

    // A mesh deepened past that depth (0.5 m * (1.4^15 - 1) / 0.4 = 193 m) gets none.
    Retype(d->FactorEdit(), "1.4");
    EXPECT_TRUE(d->MaximalDepthEdit()->text().startsWith("193"))
        << d->MaximalDepthEdit()->text().toStdString();
    EXPECT_FALSE(note->isVisible());
    Retype(d->FactorEdit(), "1.15");
    EXPECT_TRUE(note->isVisible());

    // No gates, no note.
    test::SyntheticLine{.Type = 0,
                        .ArraySize = 8,
                        .Channels = {6283, 62832},
                        .Positions = test::StationRow(0, 8, 6),
                        .Value = 0.1}
        .FillInto(line);
    d->ShowSettings();
    EXPECT_FALSE(note->isVisible());
}

// A 20 m coincident-loop line from qelt-synth, opened in the window: the mesh constructor's
// read-out, the mesh "Apply" builds and the mesh qelt-invert builds from the same file are one.
struct MeshOfADataFile : MainWindowFixture {
};

TEST_F(MeshOfADataFile, TheWindowAndTheToolBuildTheMeshTheDialogShows)
{
    const std::string data = dir.filePath("line.t2d").toStdString();
    {
        std::ostringstream text, errors;
        ASSERT_EQ(RunSynth({"--type", "4", "--size", "20", "--channels", "1e-5,1e-4,1e-3,4e-3", "--model",
                            "100:20,10", "--positions", "0:10:60"},
                           text, errors),
                  0)
            << errors.str();
        std::ofstream(data) << text.str();
    }
    OpenWindow();
    QString height, depth;
    prompts.onDialog = [&](QDialog &d) {
        auto *mesh = qobject_cast<MeshConstructorDialog *>(&d);
        if (!mesh)
            return d.exec();
        height = mesh->StartHeightEdit()->text();
        depth = mesh->MaximalDepthEdit()->text();
        mesh->setResult(QDialog::Rejected);
        mesh->ApplyButton()->click();
        return mesh->result();
    };
    form->Files().OpenChosenFile(QString::fromStdString(data));
    prompts.onDialog = nullptr;
    const LineState &window = form->Document().Line();
    ASSERT_EQ(window.NodesZ.size(), 16u) << "no mesh applied";
    EXPECT_EQ(height, "0.86") << "20 m × 1.2^8 / 100 = 0.85996, rounded up to three digits";
    EXPECT_EQ(depth, "40.9");
    EXPECT_EQ(QString::fromStdString(MeshDepthText(window.NodesZ.back())), depth);

    const QString out = dir.filePath("inverted.t2d");
    std::ostringstream said, errors;
    ASSERT_EQ(RunInvert({data, "--engine", "pseudo2d", "--iterations", "1", "--project", out.toStdString()},
                        said, errors),
              0)
        << errors.str();
    ProjectData tool;
    std::string why;
    ASSERT_EQ(LoadProjectFile(out, tool, &why), 0) << why;
    EXPECT_EQ(tool.Line.NodesZ, window.NodesZ);
    EXPECT_EQ(tool.Line.NodesX, window.NodesX);
}

// A note of several lines wraps below the fields and makes the dialog taller: every field keeps
// its height, at the narrowest the dialog allows and at a wider size.
TEST_F(MeshConstructorDialogTest, ALongNoteWrapsBelowTheFieldsWhichKeepTheirSize)
{
    MakeLineOverAHalfSpace(8);
    SetMeshDefaultsFromStations(line, settings);
    for (const QSize asked : {QSize(1, 1), QSize(560, 300)}) {
        SCOPED_TRACE(asked.width());
        auto d = Make();
        d->resize(asked);
        d->show();
        QLabel *note = d->DepthNote();
        ASSERT_TRUE(note->isVisible());
        QTRY_VERIFY(note->height() >= note->heightForWidth(note->width()));
        if (asked.width() == 1) { // the narrowest: a note of several lines
            EXPECT_GE(note->height() / note->fontMetrics().lineSpacing(), 3) << note->height();
        }
        int fieldsEnd = 0;
        for (QWidget *field : std::initializer_list<QWidget *>{
                 d->StartHeightEdit(), d->MaximalDepthEdit(), d->LayersSpin(), d->FactorEdit(), d->StepList(),
                 d->ExtraCellsSpin(), d->ResistivityEdit()}) {
            EXPECT_GE(field->height(), field->sizeHint().height()) << field->metaObject()->className();
            fieldsEnd = std::max(fieldsEnd, field->mapTo(d.get(), QPoint(0, field->height())).y());
        }
        EXPECT_GE(note->mapTo(d.get(), QPoint()).y(), fieldsEnd) << "the note below the fields";
        if (asked.width() == 1)
            SaveTestFigure(d->grab(), QStringLiteral("mesh-constructor-long-note.png"));
    }
}
