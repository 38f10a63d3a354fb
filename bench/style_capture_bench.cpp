// Keeping the line's chart and axis styles in its document: what one look at the panes costs
// (it happens on every change of the model section or the data chart) and what applying a
// project's styles to them costs.
#include "app/CurveSet.h"
#include "app/LineDocument.h"
#include "app/ViewStylePanes.h"
#include "chart/Chart.h"
#include "modelsection/ModelSectionView.h"

#include <benchmark/benchmark.h>

using namespace qelt;

namespace
{

struct Panes {
    LineDocument doc;
    ModelSectionView section;
    Chart dataChart;
    multigraph curves;
    std::unique_ptr<ViewStylePanes> styles;

    Panes()
    {
        arofdoubleM x, z;
        for (int i = 0; i <= 80; ++i)
            x.push_back(10.0 * i);
        for (int k = 0; k <= 20; ++k)
            z.push_back(2.0 * k * k);
        section.CreateModel(x, z, 100.0, {});
        curves.chart = &dataChart;
        curves.SetDefaults();
        curves.Count = 14;
        curves.Rebuild();
        styles = std::make_unique<ViewStylePanes>(doc, section, dataChart, curves);
    }
};

void BM_CaptureStyles(benchmark::State &state)
{
    Panes p;
    int flip = 0;
    for (auto _ : state) {
        // A changed tick count, so that every look finds something new to keep.
        p.section.chart().bottomAxis().MinorTickCount = 3 + (flip ^= 1);
        p.styles->Capture();
        benchmark::DoNotOptimize(p.doc.Styles().AxisTexts[0].size());
    }
}
BENCHMARK(BM_CaptureStyles)->Unit(benchmark::kMicrosecond);

void BM_ApplyStyles(benchmark::State &state)
{
    Panes p;
    const ViewStyles record = p.doc.Styles();
    for (auto _ : state) {
        p.doc.SetStyles(record);
        benchmark::DoNotOptimize(p.doc.Styles().PaletteText.size());
    }
}
BENCHMARK(BM_ApplyStyles)->Unit(benchmark::kMicrosecond);

} // namespace
