/*
 * Builds and converts the line series that draw user boundaries. NewBoundarySeries gives the base
 * look, and BoundarySeriesOf lays a record's style and points over it. BoundaryPolylines copies
 * series nodes into plain polylines, and BoundaryFileText writes each series as two lines: its
 * nodes, then its style text. The record overload of WriteBoundaryFile makes temporary series
 * through BoundarySeriesOf, so both overloads write text the same way.
 */
#include "app/BoundaryFile.h"

#include "chart/Series.h"
#include "chart/StyleText.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

namespace qelt
{

std::unique_ptr<LineSeries> NewBoundarySeries()
{
    auto s = std::make_unique<LineSeries>();
    s->order = ValueOrder::None;
    s->showInLegend = false;
    s->SeriesColor = ColorBlack;
    s->pointer.visible = true;
    s->pointer.HorizSize = 1;
    s->pointer.VertSize = 1;
    s->ExcludeFromAutoX = true;
    s->ExcludeFromAutoY = true;
    s->active = true;
    return s;
}

BoundaryList BoundaryPolylines(const std::vector<LineSeries *> &boundaries)
{
    BoundaryList out;
    out.reserve(boundaries.size());
    for (const LineSeries *s : boundaries) {
        BoundaryPolyline line;
        line.reserve(std::size_t(s->count()));
        // Nodes are taken in series order as (xValue, yValue); a series with no points still gives
        // an empty polyline, so the output stays index for index with the input.
        for (int i = 0; i < s->count(); ++i)
            line.push_back({s->xValue(i), s->yValue(i)});
        out.push_back(std::move(line));
    }
    return out;
}

QString BoundaryFileText(const std::vector<LineSeries *> &boundaries)
{
    QString text;
    for (const LineSeries *s : boundaries) {
        std::string nodes;
        // Each node adds "x y " with a trailing space; a series with no nodes still writes an
        // empty node line before its style line, so every boundary takes exactly two lines.
        for (int i = 0; i < s->count(); ++i) {
            nodes += RealToText23(s->xValue(i));
            nodes += ' ';
            nodes += RealToText23(s->yValue(i));
            nodes += ' ';
        }
        text += QString::fromStdString(nodes) + QLatin1Char('\n');
        text += SeriesToText(s) + QLatin1Char('\n');
    }
    return text;
}

bool WriteBoundaryFile(const QString &path, const std::vector<LineSeries *> &boundaries, QString *why)
{
    return TextFile::WriteText(path, BoundaryFileText(boundaries), why);
}

bool WriteBoundaryFile(const QString &path, const std::vector<BoundaryRecord> &boundaries, QString *why)
{
    // The unique_ptrs keep the temporary series alive until the write returns, since series only
    // holds raw pointers into them.
    std::vector<std::unique_ptr<LineSeries>> owned;
    std::vector<LineSeries *> series;
    for (const BoundaryRecord &r : boundaries) {
        owned.push_back(BoundarySeriesOf(r));
        owned.back()->active = true; // as shown in boundary mode, the only mode that saves
        series.push_back(owned.back().get());
    }
    return WriteBoundaryFile(path, series, why);
}

std::unique_ptr<LineSeries> BoundarySeriesOf(const BoundaryRecord &record)
{
    std::unique_ptr<LineSeries> s = NewBoundarySeries();
    TextToSeries(s.get(), record.Style);
    // TextToSeries may set another order from the style text, so the order is reset after it and
    // before any point is added.
    s->order = ValueOrder::None; // the nodes stay in drawing order whatever the style says
    for (const complex &p : record.Points)
        s->addXY(p.re, p.im);
    return s;
}

} // namespace qelt
