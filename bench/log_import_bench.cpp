// The borehole editor's "Import log" of a LAS log far beyond the import's row bound: 15 million
// short rows (60 MB) in a file, and the same log with a longer header (72 MB) through a named pipe
// whose writer serves every opening; and of a log whose values are all on one line of 60 MB, as a
// LAS log and as a text log. All are refused; what the refusal costs is the reading before it.
// Run one benchmark per process under /usr/bin/time -v for its peak memory.
#include "common/DecliningPrompts.h"
#include "geology/BoreholeEditor.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qelt;

namespace
{

// A LAS header of headerLines lines, then rows "1 2" until the log is bytes long.
QByteArray LasHead(int headerLines)
{
    QByteArray head = "~VERSION INFORMATION\n VERS. 2.0 : CWLS LOG ASCII STANDARD\n WRAP. NO : ONE LINE PER "
                      "DEPTH STEP\n~WELL INFORMATION\n NULL. -999.25 :\n";
    for (int i = 0; head.count('\n') < headerLines - 3; ++i)
        head += " REM" + QByteArray::number(i) + ". remark line of the well description :\n";
    return head + "~CURVE INFORMATION\n DEPT.M : 1 DEPTH\n RES .OHMM : 2 RESISTIVITY\n~A\n";
}

// Writes the log to fd in steps, never holding more than one step: the head, then the row again
// and again; false when the reader has gone.
bool WriteLog(int fd, const QByteArray &head, qint64 bytes, const char *row = "1 2\n")
{
    QByteArray rows;
    for (int i = 0; i < 16384; ++i)
        rows += row;
    if (::write(fd, head.constData(), size_t(head.size())) != head.size())
        return false;
    for (qint64 written = head.size(); written < bytes;) {
        const qint64 n = std::min<qint64>(rows.size(), bytes - written);
        for (qint64 done = 0; done < n;) {
            const ssize_t k = ::write(fd, rows.constData() + done, size_t(n - done));
            if (k <= 0)
                return false;
            done += k;
        }
        written += n;
    }
    return true;
}

void ImportLog(benchmark::State &state, const QString &file,
               const QString &refusal = QStringLiteral("more than"))
{
    DecliningPrompts prompts; // what the editor says, in prompts.said
    geology::BoreholeEditor editor(&prompts);
    editor.AddBorehole();
    for (auto _ : state) {
        prompts.said.clear();
        editor.ImportLog(file);
        if (!prompts.said.contains(refusal))
            state.SkipWithError(("not refused as it should be: " + prompts.said).toStdString().c_str());
    }
}

// After its header, one line of values "1 2 1 2 ..." of 60 MB in all; refused for that line.
void RefuseOneLineLog(benchmark::State &state, const char *name)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(name));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || !WriteLog(f.handle(), LasHead(12), qint64(60) << 20, "1 2 ")) {
            state.SkipWithError("cannot write the log");
            return;
        }
    }
    ImportLog(state, file, QStringLiteral("a log may have at most"));
}

void BM_RefuseOneLineLasFile(benchmark::State &state)
{
    RefuseOneLineLog(state, "line.las");
}
BENCHMARK(BM_RefuseOneLineLasFile)->Unit(benchmark::kSecond)->Iterations(1);

// The same file as a text log (the header's lines hold too few numbers to be rows).
void BM_RefuseOneLineTextLog(benchmark::State &state)
{
    RefuseOneLineLog(state, "line.txt");
}
BENCHMARK(BM_RefuseOneLineTextLog)->Unit(benchmark::kSecond)->Iterations(1);

// 15 million rows of "1 2": 60 MB.
void BM_RefuseLongLasFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.las"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || !WriteLog(f.handle(), LasHead(12), qint64(60) << 20)) {
            state.SkipWithError("cannot write the log");
            return;
        }
    }
    ImportLog(state, file);
}
BENCHMARK(BM_RefuseLongLasFile)->Unit(benchmark::kSecond)->Iterations(1);

// The log through a named pipe: 72 MB, served whole to every opening of the pipe.
void BM_RefuseLongLasPipe(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("long.las")));
    if (::mkfifo(pipe.constData(), 0600) != 0) {
        state.SkipWithError("cannot make the pipe");
        return;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        const QByteArray head = LasHead(12);
        while (!stop) {
            const int fd = ::open(pipe.constData(), O_WRONLY);
            if (fd < 0)
                return;
            if (!stop)
                WriteLog(fd, head, qint64(72) << 20);
            ::close(fd);
        }
    });
    ImportLog(state, QFile::decodeName(pipe));
    // The writer waits for a reader to open the pipe: one that closes at once lets it end.
    stop = true;
    const int fd = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (fd >= 0)
        ::close(fd);
}
BENCHMARK(BM_RefuseLongLasPipe)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
