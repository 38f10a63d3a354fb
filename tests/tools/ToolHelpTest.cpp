// The command-line tools print their usage for --help on standard output and exit with 0, as
// command-line programs on Linux do.
#include "common/RunCommand.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace
{

// Each tool runs through a shell with its path in single quotes, so a path with spaces stays one
// word; the status, standard output and standard error come back apart.
TEST(ToolHelp, HelpPrintsUsageOnStandardOutputAndExitsWithZero)
{
    struct Tool {
        const char *exe, *name, *option;
    };
    for (const Tool &t : {Tool{QELT_SYNTH_EXE, "qelt-synth", "--positions"},
                          Tool{QELT_INVERT_EXE, "qelt-invert", "--engine"}}) {
        const CommandOutput help = RunCommand(std::string("'") + t.exe + "' --help");
        EXPECT_EQ(help.status, 0) << t.name;
        // The rfind at position 0 only tests whether the output starts with "Usage: " and the tool
        // name.
        EXPECT_EQ(help.out.rfind(std::string("Usage: ") + t.name, 0), 0u) << help.out;
        EXPECT_NE(help.out.find(t.option), std::string::npos) << help.out;
        // A bad argument is still an error, said on standard error only.
        const CommandOutput bad = RunCommand(std::string("'") + t.exe + "' --no-such-option");
        EXPECT_EQ(bad.status, 2) << t.name;
        EXPECT_TRUE(bad.out.empty()) << bad.out;
    }
}

// What the usage says of each option: the lines that begin "  --x ..." (or "  --x, --y ..."),
// with their continuation lines, by option.
std::map<std::string, std::string> OptionTexts(const std::string &usage)
{
    std::map<std::string, std::string> texts;
    std::istringstream in(usage);
    std::vector<std::string> current;
    for (std::string line; std::getline(in, line);) {
        // An option line is two spaces then "--". Its head runs to the next double space and the
        // rest is its text: "  --seed N  the seed" gives the head "--seed N" and the text "  the
        // seed" under "--seed". Every option in a "--x, --y" head gets the same text.
        if (line.rfind("  --", 0) == 0) {
            const std::size_t gap = line.find("  ", 2);
            const std::string head = line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2);
            const std::string text = gap == std::string::npos ? "" : line.substr(gap);
            current.clear();
            const std::regex option("--[a-z-]+");
            for (auto m = std::sregex_iterator(head.begin(), head.end(), option); m != std::sregex_iterator();
                 ++m) {
                current.push_back(m->str());
                texts[m->str()] = text;
            }
        } else if (line.rfind("      ", 0) == 0) {
            for (const std::string &o : current)
                texts[o] += " " + line;
        } else {
            current.clear();
        }
    }
    return texts;
}

// Every option the usage lines name has a line of its own saying what it is, with its unit.
TEST(ToolHelp, EveryOptionSaysWhatItIsAndInWhichUnits)
{
    struct Tool {
        const char *exe, *name;
    };
    for (const Tool &t : {Tool{QELT_SYNTH_EXE, "qelt-synth"}, Tool{QELT_INVERT_EXE, "qelt-invert"}}) {
        SCOPED_TRACE(t.name);
        const CommandOutput help = RunCommand(std::string("'") + t.exe + "' --help");
        ASSERT_EQ(help.status, 0);
        // The synopsis is everything before the first blank line. Descriptions are looked up only
        // after it, so the synopsis naming an option does not count as describing it.
        const std::size_t blank = help.out.find("\n\n");
        ASSERT_NE(blank, std::string::npos) << help.out;
        const std::string synopsis = help.out.substr(0, blank);
        const std::map<std::string, std::string> texts = OptionTexts(help.out.substr(blank));
        const std::regex option("--[a-z-]+");
        int named = 0;
        // Every match counts, repeats included, toward the minimum of 7 option names.
        for (auto m = std::sregex_iterator(synopsis.begin(), synopsis.end(), option);
             m != std::sregex_iterator(); ++m, ++named) {
            const auto text = texts.find(m->str());
            // A description made only of spaces counts as none.
            EXPECT_TRUE(text != texts.end() && text->second.find_first_not_of(' ') != std::string::npos)
                << m->str() << " is not described:\n"
                << help.out;
        }
        EXPECT_GE(named, 7);
    }
    const struct {
        const char *exe, *option, *says;
    } words[] = {
        {QELT_SYNTH_EXE, "--height", ", m"},
        {QELT_SYNTH_EXE, "--pulse", ", s"},
        {QELT_SYNTH_EXE, "--ramp", ", s"},
        {QELT_SYNTH_EXE, "--bfield", "uT/A"},
        {QELT_SYNTH_EXE, "--bfield", "(type 4) are not divided by its area: its voltage per ampere,"},
        {QELT_SYNTH_EXE, "--bfield", "uWb/A"},
        {QELT_SYNTH_EXE, "--side-y", ", m"},
        {QELT_SYNTH_EXE, "--offset", ", m"},
        {QELT_INVERT_EXE, "--start", "Born only"},
    };
    // Each unit check reads the help again and looks only in that option's own text, so ", m"
    // written under another option does not pass.
    for (const auto &w : words) {
        const std::map<std::string, std::string> texts =
            OptionTexts(RunCommand(std::string("'") + w.exe + "' --help").out);
        const auto text = texts.find(w.option);
        ASSERT_NE(text, texts.end()) << w.option;
        EXPECT_NE(text->second.find(w.says), std::string::npos) << w.option << ":" << text->second;
    }
}

} // namespace
