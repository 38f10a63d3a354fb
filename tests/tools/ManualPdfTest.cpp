// The manual the build renders from docs/manual.md: it exists beside the program, its outline
// (bookmarks) lists the manual's sections in order and with their nesting, every bookmark points
// at a page, its text holds every chapter's title, and the figures are in it; its commands stand
// whole on their lines. The PDF is read here with a
// small reader of its own, its text with pdftotext.
#include "common/RunCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef QELT_MANUAL_PDF

namespace
{

std::string ReadAll(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using Heading = std::pair<int, std::string>; // level, title

const char *const ManualSource = QELT_SOURCE_DIR "/docs/manual.md";

// The manual's headings of levels 1 to maxLevel, outside code blocks, without their backticks.
std::vector<Heading> ManualHeadings(size_t maxLevel = 3)
{
    std::istringstream in(ReadAll(ManualSource));
    std::vector<Heading> headings;
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0)
            fenced = !fenced;
        if (fenced || line.empty() || line[0] != '#')
            continue;
        const size_t level = line.find_first_not_of('#');
        if (level > maxLevel || line[level] != ' ')
            continue;
        std::string title;
        for (char c : line.substr(level + 1))
            if (c != '`')
                title += c;
        headings.emplace_back(int(level), title);
    }
    return headings;
}

// The body of the last definition of object n.
std::string Object(const std::string &pdf, int n)
{
    const std::string head = "\n" + std::to_string(n) + " 0 obj";
    const size_t at = pdf.rfind(head);
    if (at == std::string::npos)
        return {};
    return pdf.substr(at + head.size(), pdf.find("endobj", at) - at - head.size());
}

int Ref(const std::string &dict, const std::string &key)
{
    std::smatch m;
    if (!std::regex_search(dict, m, std::regex(key + R"(\s+(\d+)\s+0\s+R)")))
        return -1;
    return std::stoi(m[1]);
}

// A PDF string: <FEFF....> in UTF-16BE or (literal); non-ASCII code units kept as UTF-8.
std::string Title(const std::string &dict)
{
    std::smatch m;
    if (std::regex_search(dict, m, std::regex(R"(/Title\s*<FEFF([0-9A-Fa-f]*)>)"))) {
        const std::string hex = m[1];
        std::string out;
        for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
            const unsigned u = unsigned(std::stoul(hex.substr(i, 4), nullptr, 16));
            if (u < 0x80) {
                out += char(u);
            } else if (u < 0x800) {
                out += char(0xC0 | (u >> 6));
                out += char(0x80 | (u & 0x3F));
            } else {
                out += char(0xE0 | (u >> 12));
                out += char(0x80 | ((u >> 6) & 0x3F));
                out += char(0x80 | (u & 0x3F));
            }
        }
        return out;
    }
    if (std::regex_search(dict, m, std::regex(R"(/Title\s*\(([^)]*)\))")))
        return m[1];
    return {};
}

// Each bookmark's title and depth, and where it points: page object and height on the page.
void Walk(const std::string &pdf, int first, int depth, std::vector<Heading> &out,
          std::vector<std::pair<int, double>> &dests)
{
    for (int n = first, guard = 0; n > 0 && guard < 1000; ++guard) {
        const std::string item = Object(pdf, n);
        out.emplace_back(depth, Title(item));
        std::smatch m;
        if (std::regex_search(item, m, std::regex(R"(/Dest\s*\[\s*(\d+)\s+0\s+R\s*/XYZ\s+\S+\s+([-0-9.]+))")))
            dests.emplace_back(std::stoi(m[1]), std::stod(m[2]));
        Walk(pdf, Ref(item, "/First"), depth + 1, out, dests);
        n = Ref(item, "/Next");
    }
}

} // namespace

TEST(Manual, BuiltBesideTheProgramWithTheManualSectionsAsItsOutline)
{
    const std::string pdf = ReadAll(QELT_MANUAL_PDF);
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u) << "no manual at " << QELT_MANUAL_PDF;

    const std::vector<Heading> expected = ManualHeadings();
    ASSERT_GE(expected.size(), 10u);

    // The catalog that counts is the last one written.
    const size_t rootAt = pdf.rfind("/Root");
    ASSERT_NE(rootAt, std::string::npos);
    const std::string catalog = Object(pdf, Ref(pdf.substr(rootAt), "/Root"));
    const int outlines = Ref(catalog, "/Outlines");
    ASSERT_GT(outlines, 0) << "the manual has no outline";
    std::vector<Heading> outline;
    std::vector<std::pair<int, double>> dests;
    Walk(pdf, Ref(Object(pdf, outlines), "/First"), 1, outline, dests);

    // The manual's heading levels (1..3) nest as the outline's depths: "#" at the top, "##"
    // under it, "###" under those.
    ASSERT_EQ(outline.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(outline[i].second, expected[i].second) << i;
        EXPECT_EQ(outline[i].first, expected[i].first) << expected[i].second;
    }
    // Every bookmark opens a page of the document.
    ASSERT_EQ(dests.size(), outline.size());
    for (const auto &[page, top] : dests)
        EXPECT_NE(Object(pdf, page).find("/Type /Page"), std::string::npos) << page;
    // Every section has text under its heading: two headings on one page stand at least two
    // lines apart (a layout that drops paragraphs puts them a few points apart).
    for (size_t i = 1; i < dests.size(); ++i)
        if (dests[i].first == dests[i - 1].first) {
            EXPECT_GT(dests[i - 1].second - dests[i].second, 20.0) << expected[i].second;
        }
    // The figures come along as images.
    EXPECT_NE(pdf.find("/Subtype /Image"), std::string::npos);
}

namespace
{

bool HavePdfToText()
{
    return std::system("command -v pdftotext >/dev/null 2>&1") == 0;
}

// The text with every run of white space as one space, without space at its ends.
std::string Collapsed(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The lines of a manual's code blocks that give a command with an option (" -x" or " --x"):
// indented by four spaces or inside a fence.
std::vector<std::string> CommandLines(const std::string &markdown)
{
    std::istringstream in(markdown);
    std::vector<std::string> lines;
    bool fenced = false;
    const std::regex option(R"( --?[A-Za-z])");
    for (std::string line; std::getline(in, line);) {
        const size_t text = line.find_first_not_of(' ');
        if (text != std::string::npos && line.compare(text, 3, "```") == 0) {
            fenced = !fenced;
            continue;
        }
        // An indented line with inline code (`...`) is a list item's paragraph, not code.
        if ((fenced || (line.rfind("    ", 0) == 0 && line.find('`') == std::string::npos)) &&
            std::regex_search(line, option))
            lines.push_back(Collapsed(line));
    }
    return lines;
}

// The pieces of inline code (`...`) of a manual's paragraphs that a line could break (with a blank or a hyphen); a line end inside one reads as a blank.
std::vector<std::string> InlineCommands(const std::string &markdown)
{
    std::istringstream in(markdown);
    std::string text;
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 3, "```") == 0) {
            fenced = !fenced;
            continue;
        }
        if (fenced || (line.rfind("    ", 0) == 0 && line.find('`') == std::string::npos))
            continue;
        text += line + '\n';
    }
    std::vector<std::string> spans;
    const std::regex code("`([^`]+)`");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), code); m != std::sregex_iterator(); ++m) {
        const std::string span = Collapsed((*m)[1]);
        if (span.find_first_of(" -") != std::string::npos)
            spans.push_back(span);
    }
    return spans;
}

// The text of each page of a PDF, one collapsed string per printed line.
std::vector<std::vector<std::string>> PrintedPages(const std::string &pdf)
{
    const CommandOutput text = RunCommand("pdftotext -layout '" + pdf + "' -");
    std::vector<std::vector<std::string>> pages(1);
    std::istringstream in(text.out);
    for (std::string line; std::getline(in, line);) {
        for (size_t ff; (ff = line.find('\f')) != std::string::npos; line.erase(0, ff + 1)) {
            if (!Collapsed(line.substr(0, ff)).empty())
                pages.back().push_back(Collapsed(line.substr(0, ff)));
            pages.emplace_back();
        }
        if (!Collapsed(line).empty())
            pages.back().push_back(Collapsed(line));
    }
    while (!pages.empty() && pages.back().empty())
        pages.pop_back();
    return pages;
}

// A folder of its own for a test's manuals, removed at the end.
struct ScratchFolder {
    std::string path = testing::TempDir() + "qelt-manual-XXXXXX";
    ScratchFolder()
    {
        if (!mkdtemp(path.data()))
            path.clear();
    }
    ~ScratchFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
};

} // namespace

// A command in the manual is never broken inside a word or an option: every command line of a
// code block, and every piece of inline code with a blank or a hyphen written in a paragraph,
// stands on one line of its page, whole, so that it pastes back as written (a break after "--"
// used to paste as "-iterations 5"). The built manual, and a page of commands far wider than
// the text column with a paragraph of inline commands.
TEST(Manual, CommandsAreNeverBrokenInsideAWordOrOption)
{
    if (!HavePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    const ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string &scratch = folder.path;
    const std::string wide = scratch + "/manual.md";
    {
        std::ofstream out(wide);
        out << "# Commands\n\nA paragraph before the commands.\n\n"
               "    qelt-invert examples/central-loop-line.t2d --engine pseudo2d --iterations 5 "
               "--threads 8 --out line.mod2d --project line-inverted.t2d --columns columns.txt\n"
               "    parallel -S 2/host1,2/host2 --workdir \"$PWD\" --joblog invert.log 'qelt-invert {} "
               "--engine born --threads 4 --start current --out {.}.mod2d > {.}.log' ::: lines/*.t2d\n\n"
               "- A list item with a command:\n\n"
               "  ```\n  qelt-synth --model 100:20,10:30,300 --positions 0:10:3990 --threads 8 "
               "--noise 2 --seed 7 --out synthetic-line-with-a-long-name.t2d\n  ```\n\n";
        // Inline commands at every place of the lines of a paragraph.
        for (int i = 0; i < 12; ++i)
            out << std::string(size_t(i), 'w') << " then `qelt-invert --iterations N --start app|1d|current` "
                << "and (`test_tools --gtest_filter='FixedLoopLine/*'`) or `update-mime-database "
                   "~/.local/share/mime` ";
        out << "\n";
    }
    ASSERT_EQ(
        RunCommand(std::string("'") + QELT_MANUAL_EXE + "' '" + wide + "' '" + scratch + "/wide.pdf'").status,
        0)
        << "qelt-manual failed on " << wide;

    struct Case {
        std::string manual, pdf;
    };
    for (const Case &c : {Case{ManualSource, QELT_MANUAL_PDF}, Case{wide, scratch + "/wide.pdf"}}) {
        std::vector<std::string> commands = CommandLines(ReadAll(c.manual.c_str()));
        ASSERT_GE(commands.size(), 3u) << c.manual;
        const std::vector<std::string> spans = InlineCommands(ReadAll(c.manual.c_str()));
        ASSERT_GE(spans.size(), 20u) << c.manual;
        commands.insert(commands.end(), spans.begin(), spans.end());
        // The page's lines as laid out, one text line per printed line.
        const CommandOutput text = RunCommand("pdftotext -layout '" + c.pdf + "' -");
        ASSERT_EQ(text.status, 0) << c.pdf;
        std::vector<std::string> printed;
        std::istringstream in(text.out);
        for (std::string line; std::getline(in, line);)
            printed.push_back(Collapsed(line));
        // Every time a command is written, it is printed whole: as often as the manual has it,
        // or more often (it may stand in other text too).
        std::map<std::string, int> written;
        for (const std::string &command : commands)
            ++written[command];
        for (const auto &[command, times] : written) {
            int whole = 0;
            for (const std::string &line : printed)
                for (size_t at = line.find(command); at != std::string::npos; at = line.find(command, at + 1))
                    ++whole;
            EXPECT_GE(whole, times) << "broken in " << c.pdf << ": " << command;
        }
    }
}

// A line at a page break is printed on its page alone: the last line of a page is not the first
// line of the next one (a paragraph running on over the break had its last line above the break
// printed again at the top of the next page), and a paragraph longer than a page prints each of
// its lines once.
TEST(Manual, ALineAtAPageBreakIsPrintedOnce)
{
    if (!HavePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    const ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string source = folder.path + "/long.md", pdf = folder.path + "/long.pdf";
    {
        std::ofstream out(source);
        out << "# A long paragraph\n\n";
        for (int i = 0; i < 600; ++i)
            out << "Sentence " << i << " of a paragraph longer than a page. ";
        out << "\n";
    }
    ASSERT_EQ(RunCommand(std::string("'") + QELT_MANUAL_EXE + "' '" + source + "' '" + pdf + "'").status, 0);
    for (const std::string &file : {std::string(QELT_MANUAL_PDF), pdf}) {
        const std::vector<std::vector<std::string>> pages = PrintedPages(file);
        ASSERT_GE(pages.size(), 2u) << file;
        for (size_t i = 0; i + 1 < pages.size(); ++i)
            if (!pages[i].empty() && !pages[i + 1].empty()) {
                EXPECT_NE(pages[i].back(), pages[i + 1].front())
                    << file << ", pages " << i + 1 << " and " << i + 2;
            }
    }
    std::vector<std::string> lines;
    for (const std::vector<std::string> &page : PrintedPages(pdf))
        lines.insert(lines.end(), page.begin(), page.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << "a line printed twice";
}

// The first page is a user's: what the program does and how to open a line, no build commands.
TEST(Manual, FirstPageTellsWhatTheProgramDoesAndHowToOpenALine)
{
    if (!HavePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    const CommandOutput first = RunCommand(std::string("pdftotext -f 1 -l 1 '") + QELT_MANUAL_PDF + "' -");
    ASSERT_EQ(first.status, 0);
    std::string page = first.out;
    // Lines are broken anywhere; "fi" may come as a ligature, so no word here holds it.
    for (char &c : page)
        if (c == '\n')
            c = ' ';
    for (const char *said :
         {"interpretation of electromagnetic soundings", "File > \"Open", "Mesh constructor"})
        EXPECT_NE(page.find(said), std::string::npos) << said << "\n" << page;
    for (const char *developer : {"scripts/", ".ci/", "cmake", "ctest", "build/"})
        EXPECT_EQ(page.find(developer), std::string::npos) << developer << "\n" << page;
}

// The PDF's text holds every chapter and section title of docs/manual.md, down to its "####"
// sections, in the manual's order: no chapter is lost between the source and the pages.
TEST(Manual, TextHoldsEveryChapterTitleInOrder)
{
    if (!HavePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    const CommandOutput text = RunCommand(std::string("pdftotext '") + QELT_MANUAL_PDF + "' -");
    ASSERT_EQ(text.status, 0);
    // The ligatures a font may print ("fi", "fl") read as their letters.
    std::string printed = Collapsed(text.out);
    for (const auto &[ligature, letters] : {std::pair<std::string, std::string>{"\xEF\xAC\x81", "fi"},
                                             std::pair<std::string, std::string>{"\xEF\xAC\x82", "fl"}})
        for (size_t at; (at = printed.find(ligature)) != std::string::npos;)
            printed.replace(at, ligature.size(), letters);
    const std::vector<Heading> chapters = ManualHeadings(4);
    ASSERT_GE(chapters.size(), 20u);
    size_t from = 0;
    for (const auto &[level, title] : chapters) {
        const size_t at = printed.find(Collapsed(title), from);
        EXPECT_NE(at, std::string::npos) << "not in the manual's text after the title before it: " << title;
        if (at != std::string::npos)
            from = at + title.size();
    }
}

#endif
