// Opening a project with boreholes: the reader and the log curves it prepares, and the main
// window's whole open, for one long log and for many short boreholes. Both must grow linearly
// with the file.
#include "app/MainWindow.h"
#include "app/ProjectCommands.h"
#include "linefiles/Boreholes.h"
#include "linefiles/DataFile.h"
#include "linefiles/ProjectFile.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace qelt;

namespace
{

// A line of 101 soundings with its boreholes: count logs of points points each, the values falling
// with depth (the order a plain sort takes longest over).
ProjectData ProjectWithLogs(int count, int points)
{
    ProjectData p;
    std::string line = "5\n40\n0\n1e-4 2e-4 4e-4 1e-3\n0.002\n";
    for (int k = 0; k <= 100; ++k)
        line += "pos " + std::to_string(10 * k) + "\ndbdt 100 50 20 5\n";
    ReadDataText(line, p.Line);
    p.ColorMin = 10;
    p.ColorMax = 1000;
    for (int b = 0; b < count; ++b) {
        geology::carotagedata log;
        log.Title = "BH" + std::to_string(b + 1);
        log.Kind = 0;
        log.Position = 10.0 * (b % 100);
        log.WidthPercent = 2;
        for (int i = 0; i < points; ++i)
            log.Points.push_back({0.1 * i, 1000.0 - 0.001 * i});
        p.Boreholes.push_back(std::move(log));
    }
    return p;
}

void ReadOneLongLog(benchmark::State &state)
{
    const QByteArray bytes = WriteProjectBytes(ProjectWithLogs(1, int(state.range(0))));
    for (auto _ : state) {
        ProjectData p;
        std::string why;
        if (!ReadProjectBytes(bytes, p, &why))
            state.SkipWithError(why.c_str());
        geology::PrepareLogCurves(p.Boreholes);
        benchmark::DoNotOptimize(p.Boreholes.front().Median);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(ReadOneLongLog)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// File > Open of the project in the main window (offscreen), for one log of n points or n
// boreholes of 20 points.
void OpenInWindow(benchmark::State &state, bool manyBoreholes)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("logs.t2d"));
    SaveProjectFile(file, manyBoreholes ? ProjectWithLogs(n, 20) : ProjectWithLogs(1, n));
    MainWindow window(dir.filePath(QStringLiteral("qelttem2d.in")));
    window.resize(1000, 700);
    for (auto _ : state) {
        std::string why;
        if (window.Project().LoadProjectFile(file, &why) != 0)
            state.SkipWithError(why.c_str());
        QApplication::processEvents();
    }
    state.SetComplexityN(n);
}
void OpenOneLongLog(benchmark::State &state)
{
    OpenInWindow(state, false);
}
void OpenManyBoreholes(benchmark::State &state)
{
    OpenInWindow(state, true);
}
BENCHMARK(OpenOneLongLog)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OpenManyBoreholes)
    ->RangeMultiplier(5)
    ->Range(200, 5000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace
