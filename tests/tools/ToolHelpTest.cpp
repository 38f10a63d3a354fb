// The command-line tools print their usage for --help on standard output and exit with 0, as
// command-line programs on Linux do.
#include "common/RunCommand.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ToolHelp, HelpPrintsUsageOnStandardOutputAndExitsWithZero)
{
    struct Tool {
        const char *exe, *name, *option;
    };
    for (const Tool &t : {Tool{QELT_SYNTH_EXE, "qelt-synth", "--positions"},
                          Tool{QELT_INVERT_EXE, "qelt-invert", "--engine"}}) {
        const CommandOutput help = RunCommand(std::string("'") + t.exe + "' --help");
        EXPECT_EQ(help.status, 0) << t.name;
        EXPECT_EQ(help.out.rfind(std::string("Usage: ") + t.name, 0), 0u) << help.out;
        EXPECT_NE(help.out.find(t.option), std::string::npos) << help.out;
        // A bad argument is still an error, said on standard error only.
        const CommandOutput bad = RunCommand(std::string("'") + t.exe + "' --no-such-option");
        EXPECT_EQ(bad.status, 2) << t.name;
        EXPECT_TRUE(bad.out.empty()) << bad.out;
    }
}

} // namespace
