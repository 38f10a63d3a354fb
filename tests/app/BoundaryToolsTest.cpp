// User boundaries: the boundary file and the tool window's commands on the main window.
#include "app/BoundaryTools.h"
#include "app/BoundaryFile.h"
#include "app/MainSectionHost.h"
#include "app/MainWindow.h"
#include "app/ProjectCommands.h"
#include "chart/Series.h"
#include "chart/StyleText.h"
#include "common/MainWindowFixture.h"
#include "linefiles/ProjectFile.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include "common/TestFigures.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

using namespace qelt;

namespace
{

std::unique_ptr<LineSeries> seriesWith(std::initializer_list<complex> points)
{
    auto s = NewBoundarySeries();
    for (const complex &p : points)
        s->addXY(p.re, p.im);
    return s;
}

arofcomplexM pointsOf(const LineSeries &s)
{
    arofcomplexM out;
    for (int i = 0; i < s.count(); ++i)
        out.push_back({s.xValue(i), s.yValue(i)});
    return out;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Round trip through the text form and the file: boundary a has its own colour and symbol size,
// the empty boundary sits between a and b, and b keeps the default look.
TEST(BoundaryFile, RoundTripKeepsNodesOrderAndStyle)
{
    QTemporaryDir dir;
    // Nodes out of x order (kept as drawn), a negative and a small value; one boundary with a
    // style of its own and one without points.
    auto a = seriesWith({{125, 0}, {-3.5, 1e-7}, {40, 12.25}});
    a->SeriesColor = 0x0000FF;
    a->pointer.HorizSize = 3;
    auto b = seriesWith({{0, 0}, {100, 50}});
    auto empty = seriesWith({});
    // The empty boundary is placed second, so once the reader skips it, b must arrive as
    // records[1].
    const std::vector<LineSeries *> all{a.get(), empty.get(), b.get()};

    const QString text = BoundaryFileText(all);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting on '\n' leaves an empty string after the final line break, so three two-line
    // records give 3 × 2 + 1 = 7 parts.
    ASSERT_EQ(lines.size(), 7); // three records of two lines and the final line break
    // The first node written is 125, not -3.5, which shows the nodes stay in drawn order and are
    // not sorted by x.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(" 1.25000000000000E+0002  0.00000000000000E+0000 "
                                                   "-3.50000000000000E+0000 ")));
    // Every number is followed by a space, the last one included.
    EXPECT_TRUE(lines[0].endsWith(QLatin1Char(' ')));
    // Part 2 is the nodes line of the second record, the boundary without points; part 3 is its
    // style line.
    EXPECT_EQ(lines[2], QString()); // the boundary without points
    // A record's second line is the series' style text, as SeriesToText produces it.
    EXPECT_EQ(lines[1], SeriesToText(a.get()));

    const QString path = dir.filePath(QStringLiteral("b.bnd"));
    ASSERT_TRUE(WriteBoundaryFile(path, all));
    std::vector<BoundaryRecord> records;
    ASSERT_TRUE(ReadBoundaryFile(path, records));
    ASSERT_EQ(records.size(), 2u); // the record without points is skipped
    const auto ra = BoundarySeriesOf(records[0]);
    const auto rb = BoundarySeriesOf(records[1]);
    EXPECT_EQ(pointsOf(*ra), pointsOf(*a));
    EXPECT_EQ(pointsOf(*rb), pointsOf(*b));
    EXPECT_EQ(SeriesToText(ra.get()), SeriesToText(a.get()));
    EXPECT_EQ(ra->SeriesColor, 0x0000FF);
    // A boundary read back has no value order, so its nodes are never reordered by x.
    EXPECT_EQ(ra->order, ValueOrder::None);
}

// Each case pairs raw file text with the boundaries the parser must return; all of them must be
// accepted.
TEST(BoundaryFile, RecordsAsTheReaderTakesThem)
{
    struct Case {
        const char *text;
        std::vector<arofcomplexM> boundaries;
    } cases[] = {
        {"0 0 100 50\n\n", {{{0, 0}, {100, 50}}}},
        {"0 0 100\n", {{{0, 0}}}},                       // the unpaired number is ignored
        {"5\nstyle\n0 0 1 1", {{{0, 0}, {1, 1}}}},       // one number: skipped; no second line
        {"1,5\t2  x 3 4\r\n\r\n", {{{1.5, 2}, {3, 4}}}}, // comma, tab, a stray token, CRLF
        {"", {}},
    };
    for (const Case &c : cases) {
        bool ok = false;
        // ParseBoundaryText reports acceptance through the bool pointer; the same records must
        // also survive conversion to a series.
        const auto records = ParseBoundaryText(QString::fromLatin1(c.text), &ok);
        EXPECT_TRUE(ok) << c.text;
        ASSERT_EQ(records.size(), c.boundaries.size()) << c.text;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].Points, c.boundaries[i]) << c.text;
            const auto s = BoundarySeriesOf(records[i]);
            EXPECT_EQ(pointsOf(*s), c.boundaries[i]);
        }
    }
    // With an empty style line the boundary has the new-boundary look.
    const auto plain = BoundarySeriesOf(ParseBoundaryText(QStringLiteral("0 0 100 50\n\n")).at(0));
    // The style and the flags are compared with a fresh boundary series, not with fixed values.
    EXPECT_EQ(SeriesToText(plain.get()), SeriesToText(NewBoundarySeries().get()));
    EXPECT_TRUE(plain->ExcludeFromAutoX && plain->ExcludeFromAutoY && plain->pointer.visible);
}

// Refused inputs are text with NUL bytes, a first line of words, a later nodes line with no
// number, and a missing path.
TEST(BoundaryFile, FilesThatAreNotBoundariesAreRefused)
{
    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("bin.bnd"));
    // The length 11 is given so the embedded NUL is written: "0 0 1 1\n" is 8 bytes, plus 3 bytes.
    writeBytes(binary, QByteArray("0 0 1 1\n\0\x01\x02", 11));
    const QString other = dir.filePath(QStringLiteral("data.bnd"));
    writeBytes(other, "Survey line west\n1 2 3 4\n");
    const QString odd = dir.filePath(QStringLiteral("odd.bnd"));
    writeBytes(odd, "0 0 1 1\n\nsome words\n\n");

    for (const QString &path : {binary, other, odd, dir.filePath(QStringLiteral("missing.bnd"))}) {
        // A sentinel record {7, 7} goes in first, so a refusal is seen to leave the caller's
        // vector untouched, neither cleared nor appended to.
        std::vector<BoundaryRecord> records(1);
        records[0].Points = {{7, 7}};
        EXPECT_FALSE(ReadBoundaryFile(path, records)) << path.toStdString();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Points, (arofcomplexM{{7, 7}}));
    }
}

// Fixture for the boundary commands on a main window. File dialogs go through the fake prompts,
// and an empty answer acts as a cancelled dialog.
struct BoundaryWindow : MainWindowFixture {
    BoundaryTools *tools = nullptr;
    MainSectionHost *host = nullptr;
    QString saveAnswer, openAnswer;
    int dialogs = 0;
    void SetUp() override
    {
        // Each test starts from a new main window with a model already created in its section
        // view.
        form = std::make_unique<MainWindow>(dir.filePath("qelttem2d.in"), &prompts);
        form->SectionView()->CreateModel({0, 10, 20, 30}, {0, 5, 10}, 100, {});
        tools = &form->Boundaries();
        host = &form->SectionHost();
        // File dialogs are answered by caption: "Save boundaries" gets saveAnswer, and every other
        // caption gets openAnswer. Each dialog is counted, so a test can check that none opened.
        prompts.onFile = [this](const QString &caption, const QString &) {
            ++dialogs;
            return caption == QStringLiteral("Save boundaries") ? saveAnswer : openAnswer;
        };
    }
    // A boundary is started, given its points, then finished. This has an effect only in boundary
    // mode.
    void draw(std::initializer_list<complex> points)
    {
        tools->AddOrFinishBoundary();
        for (const complex &p : points)
            host->AddBoundaryPoint(p.re, p.im);
        tools->AddOrFinishBoundary();
    }
    // Counts how often the chart's series list holds this pointer. 0 means the series was removed,
    // 1 means it is neither missing nor duplicated.
    int chartHolds(const LineSeries *s) const
    {
        int n = 0;
        for (const auto &p : form->SectionView()->chart().series())
            n += p.get() == s;
        return n;
    }
};

// Outside boundary mode the add, save and load commands neither change the boundaries nor open a
// dialog.
TEST_F(BoundaryWindow, CommandsDoNothingOutsideBoundaryMode)
{
    tools->AddOrFinishBoundary();
    tools->SaveBoundariesToFile();
    tools->LoadBoundariesFromFile();
    EXPECT_TRUE(host->BoundarySeries().empty());
    EXPECT_FALSE(host->AddBoundaryDown);
    EXPECT_EQ(dialogs, 0);

    tools->ToggleBoundaryMode();
    EXPECT_TRUE(form->Document().BoundaryMode());
    EXPECT_TRUE(tools->ModeButton->isChecked());
    draw({{1, 1}, {9, 9}});
    ASSERT_EQ(host->BoundarySeries().size(), 1u);
    // Mode off hides the boundaries and keeps them; "Delete boundary" then does nothing.
    tools->ToggleBoundaryMode();
    EXPECT_FALSE(host->BoundarySeries()[0]->active);
    tools->DeleteBoundaries();
    EXPECT_EQ(host->BoundarySeries().size(), 1u);
    // Turning the mode back on shows the same kept series again.
    tools->ToggleBoundaryMode();
    EXPECT_TRUE(host->BoundarySeries()[0]->active);
}

TEST_F(BoundaryWindow, SaveDeleteAndLoad)
{
    tools->ToggleBoundaryMode();
    tools->AddOrFinishBoundary();
    // The add button stays checked while a boundary is being drawn, and clears when it is
    // finished.
    EXPECT_TRUE(tools->AddButton->isChecked());
    host->AddBoundaryPoint(15, -1);
    host->AddBoundaryPoint(15, 12);
    tools->AddOrFinishBoundary();
    EXPECT_FALSE(tools->AddButton->isChecked());
    draw({{0, 7}, {30, 8}, {25, 2}});
    const std::vector<arofcomplexM> drawn{pointsOf(*host->BoundarySeries()[0]),
                                          pointsOf(*host->BoundarySeries()[1])};

    // The chosen name's extension becomes ".bnd".
    saveAnswer = dir.filePath(QStringLiteral("line.txt"));
    tools->SaveBoundariesToFile();
    const QString file = dir.filePath(QStringLiteral("line.bnd"));
    ASSERT_TRUE(QFile::exists(file));

    // The pointers are copied before the delete. Afterwards they are only compared, never
    // dereferenced.
    const std::vector<LineSeries *> old = host->BoundarySeries();
    tools->DeleteBoundaries();
    EXPECT_TRUE(host->BoundarySeries().empty());
    EXPECT_EQ(chartHolds(old[0]), 0);

    openAnswer = file;
    tools->LoadBoundariesFromFile();
    ASSERT_EQ(host->BoundarySeries().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pointsOf(*host->BoundarySeries()[std::size_t(i)]), drawn[std::size_t(i)]);
        EXPECT_EQ(chartHolds(host->BoundarySeries()[std::size_t(i)]), 1);
    }
    // The window is given a fixed size before the section is grabbed for the saved figure.
    form->resize(900, 600);
    form->show();
    SaveTestFigure(form->SectionView()->grab(), QStringLiteral("boundaries-loaded.png"));
    // The inversions read the same nodes: the Born one only in boundary mode.
    const BoundaryList lines = form->Document().BoundaryNodes();
    EXPECT_EQ(form->Document().BornBoundaryNodes().size(), 2u);
    EXPECT_EQ(lines[1], drawn[1]);

    // A file that is not a boundary file, or a missing one, says why; it and a cancelled dialog
    // leave the boundaries.
    openAnswer = dir.filePath(QStringLiteral("bad.bnd"));
    writeBytes(openAnswer, "this is not a boundary file\n");
    // Messages are cleared so the counts below cover only these loads.
    messages.clear();
    tools->LoadBoundariesFromFile();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              QStringLiteral("The file %1 could not be used: it is not a boundary file: a line that "
                             "should hold a boundary's nodes holds no number.")
                  .arg(QDir::toNativeSeparators(openAnswer)));
    openAnswer = dir.filePath(QStringLiteral("gone.bnd"));
    tools->LoadBoundariesFromFile();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("The file %1 could not be used: it cannot be read: ")
                                           .arg(QDir::toNativeSeparators(openAnswer))))
        << messages[1].toStdString();
    // An empty answer acts as a cancel. No message is added (the count stays 2) and the loaded
    // boundaries remain.
    openAnswer.clear();
    tools->LoadBoundariesFromFile();
    EXPECT_EQ(messages.size(), 2u);
    ASSERT_EQ(host->BoundarySeries().size(), 2u);
    EXPECT_EQ(pointsOf(*host->BoundarySeries()[0]), drawn[0]);
    tools->ToggleBoundaryMode();
    EXPECT_TRUE(form->Document().BornBoundaryNodes().empty());
    EXPECT_EQ(form->Document().BoundaryNodes().size(), 2u);
}

// A per-boundary style lives in the document: loaded boundaries keep theirs, while newly drawn
// ones get an empty style and the default look.
TEST_F(BoundaryWindow, EachBoundaryKeepsItsStyleThroughSaveAndLoad)
{
    // A file whose first boundary has a look of its own: red, 3 x 3 symbols.
    auto styled = seriesWith({{0, 1}, {30, 9}});
    styled->SeriesColor = 0x0000FF;
    styled->pointer.HorizSize = 3;
    const QString file = dir.filePath(QStringLiteral("styled.bnd"));
    ASSERT_TRUE(WriteBoundaryFile(file, std::vector<LineSeries *>{styled.get()}));

    tools->ToggleBoundaryMode();
    openAnswer = file;
    tools->LoadBoundariesFromFile();
    // The document holds the style; a boundary drawn after it has the new-boundary look.
    const LineDocument &doc = form->Document();
    ASSERT_EQ(doc.UserBoundaries().size(), 1u);
    EXPECT_FALSE(doc.UserBoundaries()[0].Style.isEmpty());
    draw({{5, 2}, {25, 4}});
    ASSERT_EQ(doc.UserBoundaries().size(), 2u);
    EXPECT_TRUE(doc.UserBoundaries()[1].Style.isEmpty());
    EXPECT_EQ(doc.UserBoundaries()[1].Points, (arofcomplexM{{5, 2}, {25, 4}}));

    // Saving then deleting then loading means the second boundary's look comes only from the file.
    saveAnswer = dir.filePath(QStringLiteral("again.bnd"));
    tools->SaveBoundariesToFile();
    tools->DeleteBoundaries();
    EXPECT_TRUE(doc.UserBoundaries().empty());
    openAnswer = saveAnswer;
    tools->LoadBoundariesFromFile();

    // Drawn from the document: the first red with 3 x 3 symbols, the second as a new boundary.
    ASSERT_EQ(host->BoundarySeries().size(), 2u);
    const LineSeries &first = *host->BoundarySeries()[0];
    const LineSeries &second = *host->BoundarySeries()[1];
    EXPECT_EQ(first.SeriesColor, 0x0000FF);
    EXPECT_EQ(first.pointer.HorizSize, 3);
    EXPECT_EQ(pointsOf(first), (arofcomplexM{{0, 1}, {30, 9}}));
    // The default colour is taken from a fresh boundary series, not from a fixed value.
    EXPECT_EQ(second.SeriesColor, NewBoundarySeries()->SeriesColor);
    EXPECT_EQ(second.pointer.HorizSize, 1);
    EXPECT_EQ(pointsOf(second), (arofcomplexM{{5, 2}, {25, 4}}));
    EXPECT_EQ(chartHolds(&first), 1);
}

// Saving the project keeps the boundaries' nodes, and a reset clears them and leaves boundary
// mode.
TEST_F(BoundaryWindow, ProjectKeepsTheBoundaries)
{
    tools->ToggleBoundaryMode();
    draw({{0, 7}, {30, 8}});
    draw({{15, -1}, {15, 12}, {3, 3}});
    const BoundaryList drawn = form->Document().BoundaryNodes();
    const QString name = dir.filePath(QStringLiteral("line.t2d"));
    // CollectProject gathers the window's state, and SaveProjectFile writes it to the .t2d file.
    ASSERT_TRUE(SaveProjectFile(name, form->Project().CollectProject()));

    form->Project().ResetProject();
    EXPECT_TRUE(host->BoundarySeries().empty());
    EXPECT_FALSE(form->Document().BoundaryMode());

    // LoadProjectFile returns 0 on success, as asserted here.
    ASSERT_EQ(form->Project().LoadProjectFile(name), 0);
    EXPECT_EQ(form->Document().BoundaryNodes(), drawn);
    ASSERT_EQ(host->BoundarySeries().size(), 2u);
    // Whatever mode the project restores, the boundaries' visibility follows it.
    EXPECT_EQ(host->BoundarySeries()[0]->active, form->Document().BoundaryMode());
    EXPECT_EQ(chartHolds(host->BoundarySeries()[1]), 1);
}

} // namespace

// A save into a directory that does not exist fails, and the message names the path and the
// reason.
TEST_F(BoundaryWindow, AFailedSaveSaysWhy)
{
    tools->ToggleBoundaryMode();
    draw({{0, 7}, {30, 8}});
    // The "missing" folder is never created inside the temporary directory, so the write cannot
    // open the file.
    saveAnswer = dir.filePath(QStringLiteral("missing/line.bnd"));
    tools->SaveBoundariesToFile();
    ASSERT_EQ(messages.size(), 1u);
    // The expected text uses native separators, matching how the window reports paths.
    EXPECT_EQ(messages[0], "The file " + QDir::toNativeSeparators(saveAnswer) +
                               " was not saved: no such file or directory.");
}
