// The manual's checks for inverting many lines, run as the manual gives them: the host check
// fails on a host without qelt-invert, and the completeness check names every line whose run did
// not finish or whose model is missing.
#include "common/RunCommand.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{

std::string ManualText()
{
    std::ifstream in(QELT_SOURCE_DIR "/docs/manual.md");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The manual's code lines from the one that begins with first (after the code indent) to the end
// of its block, without the indent.
std::string ManualCode(const std::string &first)
{
    std::istringstream in(ManualText());
    std::string code;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!inside && line.rfind("    " + first, 0) == 0)
            inside = true;
        if (inside && line.rfind("    ", 0) != 0)
            break;
        if (inside)
            code += line.substr(4) + "\n";
    }
    return code;
}

std::string ShellQuoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

void WriteFile(const QString &name, const std::string &text)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    f.write(text.data(), qint64(text.size()));
}

} // namespace

// The command each host runs: its status is what parallel counts, so it must fail where
// qelt-invert is not found or does not run (a pipe into head returned head's 0).
TEST(ManyLinesChecks, TheHostCheckFailsWhereQeltInvertIsNotFound)
{
    const std::string line = ManualCode("parallel -S host1,host2 --env PATH --nonall");
    ASSERT_FALSE(line.empty()) << "the manual has no host check";
    const std::size_t open = line.find('\''), close = line.rfind('\'');
    ASSERT_LT(open, close) << line;
    const std::string command = line.substr(open + 1, close - open - 1);
    const std::string tools = QFileInfo(QStringLiteral(QELT_INVERT_EXE)).absolutePath().toStdString();
    for (const char *shell : {"sh", "bash"}) {
        SCOPED_TRACE(shell);
        const CommandOutput found = RunCommand("PATH=" + ShellQuoted(tools) + ":/usr/bin:/bin " + shell +
                                               " -c " + ShellQuoted(command));
        EXPECT_EQ(found.status, 0) << command;
        EXPECT_EQ(found.out, tools + "/qelt-invert\n");
        const QTemporaryDir empty;
        const CommandOutput missing = RunCommand("PATH=" + ShellQuoted(empty.path().toStdString()) +
                                                 ":/usr/bin:/bin " + shell + " -c " + ShellQuoted(command));
        EXPECT_NE(missing.status, 0) << command;
        EXPECT_EQ(missing.out, "");
    }
}

// Logs and models as qelt-invert leaves them: the check names the lines whose run was cut off,
// never started, or ended its log but could not write its model (exit status 1).
TEST(ManyLinesChecks, TheCompletenessCheckNamesEveryLineWithoutItsModel)
{
    const std::string check = ManualCode("for f in lines/*.t2d; do");
    ASSERT_FALSE(check.empty()) << "the manual has no completeness check";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("lines")));
    const QString lines = dir.filePath(QStringLiteral("lines"));
    const std::string iter = "iter 1 misfit 0.52 seconds 0.210\niter 2 misfit 0.31 seconds 0.198\n";
    const struct {
        const char *name;
        const char *log; // nullptr: no log
        bool model;
        bool named;
    } cases[] = {
        {"done", "done misfit 0.31; layered columns 0.33\n", true, false},
        {"stopped", "stopped misfit 0.31: iteration 2 was its best; layered columns 0.33\n", true, false},
        {"stopped-unwritten", "stopped misfit 0.31: iteration 2 was its best; layered columns 0.33\n", false,
         true},
        {"done-unwritten", "done misfit 0.31; layered columns 0.33\n", false, true},
        {"cut-off", "", true, true}, // an older model beside a run that never ended
        {"never-started", nullptr, false, true},
    };
    std::set<std::string> expected;
    for (const auto &c : cases) {
        const QString base = lines + "/" + c.name;
        WriteFile(base + ".t2d", "4\n100\n1e-5 2e-5\n1 0\npos 0\ndbdt 5 1\n");
        if (c.log)
            WriteFile(base + ".log", iter + c.log);
        if (c.model)
            WriteFile(base + ".mod2d", "a model\n");
        if (c.named)
            expected.insert(std::string("lines/") + c.name + ".t2d");
    }
    for (const char *shell : {"sh", "bash"}) {
        SCOPED_TRACE(shell);
        const CommandOutput r = RunCommand("cd " + ShellQuoted(dir.path().toStdString()) + " && " + shell +
                                           " -c " + ShellQuoted(check));
        EXPECT_EQ(r.status, 0) << check;
        std::set<std::string> named;
        std::istringstream out(r.out);
        for (std::string l; std::getline(out, l);)
            named.insert(l);
        EXPECT_EQ(named, expected) << check;
    }
}
