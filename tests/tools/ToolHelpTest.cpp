// The command-line tools print their usage for --help on standard output and exit with 0, as
// command-line programs on Linux do.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{

struct Output {
    int status = -1;
    std::string out;
};

// Runs a command with standard error discarded; its standard output and exit status.
Output RunCommand(const std::string &command)
{
    Output r;
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return r;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        r.out.append(buffer, n);
    const int wait = pclose(pipe);
    r.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return r;
}

TEST(ToolHelp, HelpPrintsUsageOnStandardOutputAndExitsWithZero)
{
    struct Tool {
        const char *exe, *name, *option;
    };
    for (const Tool &t : {Tool{QELT_SYNTH_EXE, "qelt-synth", "--positions"},
                          Tool{QELT_INVERT_EXE, "qelt-invert", "--engine"}}) {
        const Output help = RunCommand(std::string("'") + t.exe + "' --help");
        EXPECT_EQ(help.status, 0) << t.name;
        EXPECT_EQ(help.out.rfind(std::string("Usage: ") + t.name, 0), 0u) << help.out;
        EXPECT_NE(help.out.find(t.option), std::string::npos) << help.out;
        // A bad argument is still an error, said on standard error only.
        const Output bad = RunCommand(std::string("'") + t.exe + "' --no-such-option");
        EXPECT_EQ(bad.status, 2) << t.name;
        EXPECT_TRUE(bad.out.empty()) << bad.out;
    }
}

} // namespace
