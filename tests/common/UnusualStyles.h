#pragma once
// Chart elements, axes and series with every stored style field away from its default, so that
// a field read into the wrong place, or not read, shows in their style texts.
#include "chart/Axis.h"
#include "chart/ChartStyles.h"
#include "chart/Series.h"

#include <memory>
#include <type_traits>

namespace qelt::test
{

// Every field of a pen changed from its default, so a field read into the wrong place shows.
inline PenStyle unusualPen()
{
    PenStyle p;
    p.color = 255;
    p.smallDots = true;
    p.endStyle = PenEndStyle::Flat;
    p.visible = false;
    p.style = PenLineStyle::DashDot;
    p.mode = PenMode::NotXor;
    p.width = 3;
    return p;
}

// An axis with every stored field away from its default.
inline void makeUnusual(Axis &a)
{
    a.scale.Automatic = false;
    a.axisPen = unusualPen();
    a.grid = false;
    a.GridCentered = true;
    a.scale.Inverted = true;
    a.labels = false;
    a.LabelsAlign = 1;
    a.LabelsAngle = 90;
    a.LabelsExponent = true;
    a.LabelsFont.name = QStringLiteral("Courier New");
    a.LabelsFont.size = 12;
    a.LabelsMultiLine = true;
    a.LabelsOnAxis = false;
    a.LabelsSeparation = 33;
    a.LabelsSize = 17;
    a.LabelStyle = 2;
    a.MaximumOffset = 4;
    a.MinimumOffset = 5;
    a.minorGrid = true;
    a.MinorTickCount = 7;
    a.MinorTickLength = 6;
    a.minorTicks = false;
    a.StartPosition = 10;
    a.EndPosition = 90;
    a.PositionPercent = 12;
    a.PositionUnits = 1;
    a.RoundFirstLabel = false;
    a.TickInnerLength = 3;
    a.TickLength = 8;
    a.ticks = false;
    a.TicksInner = true;
    a.TickOnLabelsOnly = false;
    a.titleAngle = 270;
    a.titleFont.bold = true;
    a.titleVisible = false;
    a.TitleSize = 21;
    a.scale.DecadesToZero = 5;
    a.scale.RoundedLimits = true;
    a.scale.UseMinDecade = true;
    a.scale.MinDecade = 0.001;
    a.scale.AutomaticMinimum = false;
    a.scale.AutomaticMaximum = false;
    a.scale.LogarithmicBase = 2.5;
    a.scale.Increment = 0.25;
    a.scale.Minimum = -12.5;
    a.scale.Maximum = 1250;
    a.FixedLogFormat = true;
    a.scale.UseStoredLimits = true;
    a.DrawRuler = true;
}

// A series with every stored field (marks, callout, pointer, pens) away from its default.
template <class S> std::unique_ptr<S> unusualSeries()
{
    auto s = std::make_unique<S>();
    s->SeriesColor = 0x00AA00;
    s->ColorEachPoint = true;
    s->Brush = {0x112233, BrushFill::Cross};
    s->Pen = unusualPen();
    s->Cursor = -21;
    s->Marks.Visible = true;
    s->Marks.Style = MarksStyleKind::XY;
    s->Marks.Font.name = QStringLiteral("DejaVu Sans");
    s->Marks.Frame.color = 0x44;
    s->Marks.Brush.color = 0x55;
    s->Marks.Callout.Visible = true;
    s->Marks.Callout.Style = PointerShape::Star;
    s->Marks.Callout.Brush.color = 0x66;
    s->Marks.Shadow = {0x77, 2, 3, 10};
    s->Marks.Transparent = true;
    s->Marks.DrawEvery = 3;
    s->Marks.Clip = true;
    s->Marks.ShapeStyle = 1;
    s->Marks.Angle = 45;
    s->Marks.Arrow = {0x21, 2};
    s->Marks.ArrowLength = 12;
    s->Marks.Bevel = 2;
    s->Marks.BevelWidth = 3;
    s->Marks.Gradient = {40, GradientDirection(2), 1, 2, 0x31, 0x32, 0x33, true};
    s->Marks.MultiLine = true;
    s->Marks.Transparency = 40;
    MarksCallout &c = s->Marks.Callout;
    c.Length = 5;
    c.Arrow = {0x22, 3};
    c.ArrowHead = 2;
    c.ArrowHeadSize = 6;
    c.Distance = 7;
    c.HorizSize = 5;
    c.Pen = {0x23, 2};
    c.VertSize = 6;
    c.Gradient = {60, GradientDirection(1), 3, 4, 0x34, 0x35, 0x36, true};
    const S fresh;
    s->singlePointAllowed = !fresh.singlePointAllowed;
    if constexpr (std::is_base_of_v<LineSeries, S>) {
        s->LinePen = {0x88, 2, PenLineStyle::Dot};
        s->pointer.style = PointerShape::Diamond;
        s->pointer.HorizSize = 6;
        s->pointer.VertSize = 2;
        s->pointer.brush.color = 0x99;
        s->pointer.pen.color = 0xAA;
        s->pointer.Dark3D = false;
        s->pointer.Gradient = {70, GradientDirection(4), 5, 6, 0x37, 0x38, 0x39, true};
        s->pointer.visible = !fresh.pointer.visible;
    }
    s->ErrorGates = true;
    return s;
}

} // namespace qelt::test
