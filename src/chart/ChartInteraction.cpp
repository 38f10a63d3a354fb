/*
 * Turns raw mouse events into chart gestures. mouseDown hit-tests the point with PartAtPointEx and
 * hands the result to actOnPart, which runs legend toggles, popups, editors and user callbacks,
 * and can finally start a zoom or pan drag. mouseMove advances the drag, the measuring line and
 * the axis hint, and mouseUp ends the drag and applies or undoes the zoom. Every user callback
 * runs through fire, so the shared flag chart_.cancelMouse reports whether a handler consumed the
 * event, and active tools see each event first through broadcastTools. Menus, dialogs and the
 * clipboard go through the ChartUi reference, and free helpers export a series' display values as
 * text.
 */
#include "chart/ChartInteraction.h"

#include "chart/FormatFloat.h"
#include "chart/StyleText.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"
#include "platform/Prompts.h"

#include <QFileInfo>
#include <QPolygonF>
#include <cmath>

namespace qelt
{

namespace
{

bool has(Qt::KeyboardModifiers m, Qt::KeyboardModifier k)
{
    return m.testFlag(k);
}

// Switches a series together with its linked series, so both end in the same active state; a
// series without a link changes alone.
void setActiveLinked(Series *s, bool on)
{
    s->active = on;
    if (s->LinkedSeries)
        s->LinkedSeries->active = on;
}

} // namespace

ChartInteraction::ChartInteraction(Chart &chart, ChartUi &ui) : chart_(chart), ui_(ui) {}

QStringList ChartInteraction::axisPopupItems()
{
    return {QStringLiteral("Options"), QStringLiteral("Default"), QStringLiteral("Fix range")};
}

QStringList ChartInteraction::seriesPopupItems()
{
    return {QStringLiteral("Options"), QStringLiteral("Default"), QStringLiteral("Save"),
            QStringLiteral("to clipboard")};
}

// Presets cancelMouse to true, so a handler that leaves the flag alone counts as having consumed
// the event, and one that clears it lets the default handling go on; the flag's value after the
// call is the result.
bool ChartInteraction::fire(const std::function<void()> &call)
{
    chart_.cancelMouse = true;
    call();
    return chart_.cancelMouse;
}

bool ChartInteraction::broadcastTools(MouseKind kind, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                                      QPoint p)
{
    // Cleared first so only a tool that sets it during this broadcast stops the loop; the tools
    // after that one then never see the event.
    chart_.cancelMouse = false;
    for (const auto &t : chart_.tools()) {
        if (!t->active)
            continue;
        t->mouse(chart_, kind, button, mods, p);
        if (chart_.cancelMouse)
            return true;
    }
    return false;
}

ClickedPart ChartInteraction::PartAtPointEx(QPoint p, bool fromMouse) const
{
    Chart &c = chart_;
    ClickedPart out;
    // The legend is tested first, so a point over both the legend and a series reports the legend,
    // with valueIndex from itemAtPoint.
    if (c.legend.visible && c.legend.rect().contains(p)) {
        out.part = ChartPart::Legend;
        out.valueIndex = c.legend.itemAtPoint(p);
        return out;
    }
    // In element tool mode the chart listens through OnSeriesClickEx, otherwise through
    // OnClickSeries; the fromMouse filter below checks only the one in use.
    const bool elementMode = c.ElementToolMode != 0;
    const bool chartListens = elementMode ? bool(c.OnSeriesClickEx) : bool(c.OnClickSeries);
    const auto &list = c.series();
    // Series are walked from last to first, so where two series overlap the one later in the list
    // wins.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Series &s = **it;
        if (!s.active || s.IgnoreMouse)
            continue;
        // For real clicks a series is skipped when neither it nor the chart would react, unless a
        // Shift+right click wants its popup.
        if (fromMouse && !c.ShiftRightClick && !s.onClick && !s.onDoubleClick && !chartListens)
            continue;
        const int i = s.clickedPoint(c, p);
        if (i >= 0)
            return {ChartPart::Series, &s, nullptr, nullptr, i};
        const int m = s.Marks.Visible ? s.clickedMark(p) : -1;
        if (m >= 0)
            return {ChartPart::SeriesMarks, &s, nullptr, nullptr, m};
        // In element mode a HitAsPolygon series is also hit anywhere inside the polygon of its
        // points' screen positions (odd-even rule), reported with -999 instead of a point index.
        if (elementMode && s.HitAsPolygon && s.count() > 0) {
            QPolygonF poly;
            for (int k = 0; k < s.count(); ++k)
                poly << s.pointPos(c, k);
            if (poly.containsPoint(QPointF(p), Qt::OddEvenFill))
                return {ChartPart::Series, &s, nullptr, nullptr, -999};
        }
    }
    // Axes are tried in the fixed order Left, Right, Top, Bottom; the first one that claims p
    // wins.
    for (AxisKind k : {AxisKind::Left, AxisKind::Right, AxisKind::Top, AxisKind::Bottom})
        if (c.axis(k).clicked(p))
            return {ChartPart::Axis, nullptr, &c.axis(k), nullptr, -1};
    if (c.title.isShown() && c.title.rect.contains(p))
        return {ChartPart::Title, nullptr, nullptr, &c.title, -1};
    if (c.foot.isShown() && c.foot.rect.contains(p))
        return {ChartPart::Foot, nullptr, nullptr, &c.foot, -1};
    // Anything else inside the plot area is ChartRect; outside it the part stays None with
    // valueIndex -1.
    if (c.chartRect().contains(p))
        out.part = ChartPart::ChartRect;
    return out;
}

void ChartInteraction::startDrag(Qt::MouseButton button, QPoint p)
{
    // A drag starts only when none is running and p lies in the plot area. Zoom is checked before
    // pan, so if both use the same button, zoom wins whenever it is allowed.
    if (drag_ != Drag::None || !chart_.chartRect().contains(p))
        return;
    if (button == zoomButton && chart_.allowZoom)
        drag_ = Drag::Zoom;
    else if (button == panButton && chart_.panning != PanningMode::None)
        drag_ = Drag::Pan;
    else
        return;
    // Both corners start at p, so the zoom rectangle is empty until the first move.
    from_ = to_ = p;
}

void ChartInteraction::mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p,
                                 bool doubleClick)
{
    Chart &c = chart_;
    // Any press ends a measurement in progress; mouseMove only updates the line while
    // MeasuringStartX is not -1.
    c.MeasuringStartX = -1;
    // The chart's own mouse-down handler comes first, as the panel's event.
    if (c.OnMouseDown && fire([&] { c.OnMouseDown(c, button, mods, p); }))
        return;
    // A cancel left set, or a drag still running from an earlier press, stops the press before
    // tools or parts see it.
    if (c.cancelMouse || drag_ != Drag::None)
        return;
    const bool toolCancelled = broadcastTools(MouseKind::Down, button, mods, p);
    const bool shift = has(mods, Qt::ShiftModifier), ctrl = has(mods, Qt::ControlModifier),
               alt = has(mods, Qt::AltModifier);
    // Stored on the chart because PartAtPointEx and actOnPart both read it: Shift plus the right
    // button, with neither Ctrl nor Alt.
    c.ShiftRightClick = shift && button == Qt::RightButton && !ctrl && !alt;
    // When a tool cancelled, the press counts as handled, so neither the hit test nor the
    // background callback runs.
    bool handled = toolCancelled;
    ChartPart part = ChartPart::None;
    if (!toolCancelled) {
        const ClickedPart hit = PartAtPointEx(p, true);
        part = hit.part;
        if (c.MeasuringEnabled) {
            // Ctrl+left click in the plot area starts the measuring line and skips all other click
            // handling; any other click empties an old measuring line.
            if (part == ChartPart::ChartRect && ctrl && button == Qt::LeftButton) {
                startMeasuring(p);
                c.cancelMouse = false;
                return;
            }
            if (c.MeasuringLine)
                c.MeasuringLine->clear();
        }
        bool returnNow = false;
        handled = actOnPart(hit, button, mods, p, doubleClick, returnNow);
        if (returnNow)
            return; // OnSeriesOptions: the flag stays set until the mouse-up
    }
    // The background callback also gets presses on no part and presses a part left unhandled;
    // ChartRect is excluded because actOnPart has already offered it the click.
    if (!handled && part != ChartPart::ChartRect && c.OnClickBackground)
        fire([&] { c.OnClickBackground(c, button, mods, p); });
    // Cleared so the next event does not start with a stale cancel.
    c.cancelMouse = false;
}

bool ChartInteraction::actOnPart(const ClickedPart &hit, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                                 QPoint p, bool doubleClick, bool &returnNow)
{
    Chart &c = chart_;
    const bool shift = has(mods, Qt::ShiftModifier);
    const bool left = button == Qt::LeftButton, right = button == Qt::RightButton;
    bool handled = false;
    switch (hit.part) {
    case ChartPart::Legend: {
        // Shift+left flips every legend item's series, and its linked series, at once; the plain
        // left-button toggle below still runs on the clicked item afterwards.
        if (shift && left) {
            for (Series *s : c.legend.items(c))
                setActiveLinked(s, !s->active);
            c.invalidate();
        }
        // The items are fetched again after the flip, and valueIndex is bounds-checked before it
        // indexes them.
        const auto items = c.legend.items(c);
        if (left)
            c.legend.ToggleItem(c, hit.valueIndex);
        else if (right && !shift && hit.valueIndex >= 0 && hit.valueIndex < int(items.size()) &&
                 !items[std::size_t(hit.valueIndex)]->NoStylePopup)
            EditSingleSeries(*items[std::size_t(hit.valueIndex)]);
        if (c.OnClickLegend)
            handled = fire([&] { c.OnClickLegend(c, button, mods, p); });
        break;
    }
    case ChartPart::Axis:
        // Only a chosen menu entry counts as handled, so a dismissed axis menu falls through to
        // OnClickAxis and then to dragging.
        if (c.ShiftRightClick) {
            c.PopupAxis = hit.axis;
            const int index = ui_.popupMenu(axisPopupItems(), p);
            if (index >= 0) {
                AxisPopupClick(index);
                handled = true;
            }
        }
        if (!handled && c.OnClickAxis)
            handled = fire([&] { c.OnClickAxis(c, *hit.axis, button, mods, p); });
        if (!handled)
            startDrag(button, p);
        break;
    case ChartPart::Series: {
        Series &s = *hit.series;
        // A double click goes to the series' onDoubleClick and a single click to onClick; neither
        // runs for a polygon hit, whose index is negative.
        const auto &own = doubleClick ? s.onDoubleClick : s.onClick;
        if (own && hit.valueIndex >= 0)
            handled = fire([&] { own(s, hit.valueIndex, button, mods, p); });
        if (handled)
            break;
        // With ZoomFromSeriesClick a press on a point may start a drag before the popups and
        // callbacks run; a later startDrag call then returns at once because a drag is already
        // running.
        if (c.ZoomFromSeriesClick)
            startDrag(button, p);
        if (c.ShiftRightClick) {
            c.PopupSeries = &s;
            // A series in an owner group with an OnSeriesOptions handler gets that handler instead
            // of the menu; cancelMouse stays set, and returnNow makes mouseDown return at once.
            if (s.OwnerGroup && c.OnSeriesOptions) {
                c.cancelMouse = true;
                c.OnSeriesOptions(s);
                returnNow = true;
                return true;
            }
            if (!s.NoStylePopup && !c.SuppressSeriesPopup) {
                const int index = ui_.popupMenu(seriesPopupItems(), p);
                if (index >= 0) {
                    SeriesPopupClick(index);
                    handled = true;
                }
            }
        }
        // OnSeriesClickEx replaces OnClickSeries when set. OR-ing with handled keeps a popup
        // choice counted even when the callback clears the flag.
        if (c.OnSeriesClickEx)
            handled =
                fire([&] { c.OnSeriesClickEx(c, s, hit.valueIndex, button, mods, p.x(), p.y()); }) || handled;
        else if (c.OnClickSeries)
            handled = fire([&] { c.OnClickSeries(c, s, hit.valueIndex, button, mods, p); }) || handled;
        if (!handled)
            startDrag(button, p);
        break;
    }
    case ChartPart::Title:
    case ChartPart::Foot:
        // Only the title opens its editor on Shift+right click; a foot falls through to
        // OnClickTitle with its own ChartTitle.
        if (hit.part == ChartPart::Title && c.ShiftRightClick) {
            ui_.editTitle(c, *hit.title);
            c.invalidate();
            handled = true;
            break;
        }
        if (c.OnClickTitle)
            handled = fire([&] { c.OnClickTitle(c, *hit.title, button, mods, p); });
        if (!handled)
            startDrag(button, p);
        break;
    case ChartPart::ChartRect:
        if (c.OnClickBackground)
            handled = fire([&] { c.OnClickBackground(c, button, mods, p); });
        if (!handled)
            startDrag(button, p);
        break;
    // A press on marks only reaches OnSeriesClickEx, with -999 in place of the mark's index, and
    // never starts a drag.
    case ChartPart::SeriesMarks:
        if (c.OnSeriesClickEx)
            handled = fire([&] { c.OnSeriesClickEx(c, *hit.series, -999, button, mods, p.x(), p.y()); });
        break;
    case ChartPart::None:
        break;
    }
    return handled;
}

void ChartInteraction::mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, QPoint p)
{
    Chart &c = chart_;
    // While measuring, a move only updates the line, and only with the left button and Ctrl held;
    // the hint, tools, callbacks and drags are all skipped.
    if (c.MeasuringStartX != -1) {
        if (buttons.testFlag(Qt::LeftButton) && has(mods, Qt::ControlModifier))
            dragMeasuring(p);
        return;
    }
    updateAxisHint(p);
    // During a drag, tools and OnMouseMove see the drag's button; otherwise they see the held
    // buttons, with left taking precedence over right.
    const Qt::MouseButton button = drag_ == Drag::Zoom                 ? zoomButton
                                   : drag_ == Drag::Pan                ? panButton
                                   : buttons.testFlag(Qt::LeftButton)  ? Qt::LeftButton
                                   : buttons.testFlag(Qt::RightButton) ? Qt::RightButton
                                                                       : Qt::NoButton;
    bool cancelled = broadcastTools(MouseKind::Move, button, mods, p);
    if (!cancelled && c.OnMouseMove)
        cancelled = fire([&] { c.OnMouseMove(c, button, mods, p); });
    c.cancelMouse = false;
    if (!cancelled) {
        // A zoom drag only moves the free corner and repaints. A pan shifts the chart by the
        // offset since the last move: from (100,50) to (104,47) pans by (4,-3).
        if (drag_ == Drag::Zoom) {
            to_ = p;
            ui_.repaint();
        } else if (drag_ == Drag::Pan) {
            c.pan(p - to_);
            to_ = p;
        }
    }
    // The cursor changes only when MouseOverAxis, set by updateAxisHint above, differs from the
    // value last given to the UI.
    if (c.MouseOverAxis != handCursor_) {
        handCursor_ = c.MouseOverAxis;
        ui_.setAxisCursor(handCursor_);
    }
}

void ChartInteraction::mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p)
{
    Chart &c = chart_;
    c.cancelMouse = false;
    bool cancelled = broadcastTools(MouseKind::Up, button, mods, p);
    if (!cancelled && c.OnMouseUp)
        cancelled = fire([&] { c.OnMouseUp(c, button, mods, p); });
    c.cancelMouse = false;
    // The drag is taken and reset before anything else, so every path below ends it.
    const Drag drag = drag_;
    drag_ = Drag::None;
    // Releasing after a measurement empties the line and ends measuring, without zooming.
    if (c.MeasuringStartX != -1) {
        c.MeasuringStartX = -1;
        if (c.MeasuringLine)
            c.MeasuringLine->clear();
        c.invalidate();
        ui_.repaint();
        return;
    }
    // Only an uncancelled zoom drag changes the scales; a pan was already applied while moving.
    if (cancelled || drag != Drag::Zoom) {
        ui_.repaint();
        return;
    }
    to_ = p;
    // Dragging up and to the left undoes the zoom, for example from (200,150) to (120,90).
    if (to_.x() < from_.x() && to_.y() < from_.y()) {
        c.undoZoom();
    } else if (std::abs(to_.x() - from_.x()) >= minimumZoomDrag &&
               std::abs(to_.y() - from_.y()) >= minimumZoomDrag) {
        const QRect r = QRect(from_, to_).normalized();
        // With ZoomGuard set, ZoomRefused can veto the rectangle.
        if (!(c.ZoomGuard && ZoomRefused(c, r)))
            c.zoomRect(r);
    }
    ui_.repaint();
}

void ChartInteraction::startMeasuring(QPoint p)
{
    Chart &c = chart_;
    c.MeasuringStartX = p.x();
    c.MeasuringStartY = p.y();
    // An existing line is emptied and moved to the end of the series list instead of being added
    // again.
    if (c.MeasuringLine) {
        c.MeasuringLine->clear();
        c.moveSeriesToEnd(c.MeasuringLine);
    } else {
        // The first measurement creates a helper series that stays out of the legend and
        // autoscaling, is ignored by the hit test, and is drawn with an inverting pen and label
        // marks.
        auto line = std::make_unique<LineSeries>();
        line->showInLegend = false;
        line->ExcludeFromAutoX = true;
        line->ExcludeFromAutoY = true;
        line->IgnoreMouse = true;
        line->order = ValueOrder::None;
        line->LinePen.mode = PenMode::Not;
        line->pointer.visible = false;
        line->Marks.Visible = true;
        line->Marks.Style = MarksStyleKind::Label;
        c.MeasuringLine = c.addSeries(std::move(line));
    }
    // The start point is stored in values of the bottom and left axes, whatever axes the other
    // series use.
    c.MeasuringLine->addXY(c.bottomAxis().scale.PosToValue(p.x()), c.leftAxis().scale.PosToValue(p.y()));
    c.invalidate();
}

void ChartInteraction::dragMeasuring(QPoint p)
{
    Chart &c = chart_;
    LineSeries *line = c.MeasuringLine;
    if (!line || line->count() == 0)
        return;
    const double x = c.bottomAxis().scale.PosToValue(p.x()), y = c.leftAxis().scale.PosToValue(p.y());
    // The first move adds the end point and later moves replace it, so the line holds two points.
    if (line->count() == 1)
        line->addXY(x, y);
    else
        line->setXY(1, x, y);
    // The end point's label is the straight distance in axis values: from (1,2) to (4,6) it shows
    // 5.
    const double d = std::hypot(line->xValue(1) - line->xValue(0), line->yValue(1) - line->yValue(0));
    line->setLabel(1, formatGeneral(d, 4));
    c.invalidate();
    ui_.repaint();
}

void ChartInteraction::updateAxisHint(QPoint p)
{
    Chart &c = chart_;
    c.MouseOverAxis = false;
    for (AxisKind k : {AxisKind::Left, AxisKind::Right, AxisKind::Top, AxisKind::Bottom})
        c.MouseOverAxis = c.MouseOverAxis || c.axis(k).clicked(p);
    // The axis hint shows only in 2D and only while AxisHintCount is below 10; each time it
    // replaces another hint, the count goes up by one.
    if (!c.is3D() && c.MouseOverAxis && c.AxisHintCount < 10) {
        if (c.hint != AxisHintText) {
            c.hint = AxisHintText;
            ++c.AxisHintCount;
            ui_.showHint(c.hint, p);
        }
    } else if (c.hint.contains(QLatin1String("Shift"))) {
        c.hint.clear();
        ui_.showHint(QString(), p);
    }
}

void ChartInteraction::AxisPopupClick(int index)
{
    Chart &c = chart_;
    Axis *a = c.PopupAxis;
    if (!a)
        return;
    switch (index) {
    case 0:
        ui_.editAxis(c, *a);
        break;
    case 1:
        TextToAxis(*a, a->DefaultStyleText, true);
        break;
    case 2: // the limits shown now stay
        // Freezes the visible range: Minimum and Maximum take cmin and cmax, and every automatic
        // flag is cleared.
        a->scale.Minimum = a->scale.cmin();
        a->scale.Maximum = a->scale.cmax();
        a->scale.Automatic = a->scale.AutomaticMinimum = a->scale.AutomaticMaximum = false;
        break;
    default:
        return;
    }
    // Each known command ends any drag and leaves cancelMouse set, so the press counts as handled;
    // an unknown index returned above.
    drag_ = Drag::None;
    c.cancelMouse = true;
    c.invalidate();
    if (c.OnAxisStyleChanged)
        c.OnAxisStyleChanged(*a);
}

void ChartInteraction::SeriesPopupClick(int index)
{
    Chart &c = chart_;
    Series *s = c.PopupSeries;
    if (!s)
        return;
    switch (index) {
    case 0:
        EditSingleSeries(*s);
        break;
    case 1:
        TextToSeries(s, s->DefaultStyleText);
        break;
    case 2:
    case 3: {
        std::vector<double> x, y;
        // Both exports use display values, meaning the point values passed through their axes'
        // DisplayOffset and DisplayScale.
        SeriesDisplayValues(c, *s, x, y);
        if (index == 3) {
            ui_.setClipboardText(CopySeriesToClipboard(x, y));
        } else {
            const QString name = ui_.saveFileName(QStringLiteral("Text files|*.txt"));
            std::string why;
            // A cancelled dialog gives an empty name and saves nothing. The name is forced to end
            // in .txt both for writing and in the failure message.
            if (!name.isEmpty() && !SaveSeriesText(WithTxtEnding(name), x, y, &why))
                ui_.showMessage(
                    SaveFailureText(QFileInfo(WithTxtEnding(name)).fileName(), QString::fromStdString(why)));
        }
        break;
    }
    default:
        return;
    }
    // OnSeriesStyleChanged runs after each of the four commands, the exports included.
    if (c.OnSeriesStyleChanged)
        c.OnSeriesStyleChanged(*s);
    drag_ = Drag::None;
    c.cancelMouse = true;
    c.invalidate();
}

void ChartInteraction::EditSingleSeries(Series &series)
{
    ui_.editSingleSeries(series);
    chart_.invalidate();
}

void SeriesDisplayValues(const Chart &chart, const Series &s, std::vector<double> &x, std::vector<double> &y)
{
    const AxisScale &h = chart.axis(s.horizAxis).scale;
    const AxisScale &v = chart.axis(s.vertAxis).scale;
    x.clear();
    y.clear();
    for (int i = 0; i < s.count(); ++i) {
        // Offset first, then scale: with DisplayOffset 10 and DisplayScale 2, a value of 5 becomes
        // 30.
        x.push_back((s.xValue(i) + h.DisplayOffset) * h.DisplayScale);
        y.push_back((s.yValue(i) + v.DisplayOffset) * v.DisplayScale);
    }
}

QString CopySeriesToClipboard(const std::vector<double> &x, const std::vector<double> &y)
{
    QString out;
    // Only the common length is written, so the extra values of a longer vector are dropped.
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i)
        out += formatGeneral(x[i]) + '\t' + formatGeneral(y[i]) + QStringLiteral("\r\n");
    return out;
}

bool SaveSeriesText(const QString &path, const std::vector<double> &x, const std::vector<double> &y,
                    std::string *why)
{
    std::string text = "X\tY\r\n";
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i)
        text += RealToText23(x[i]) + '\t' + RealToText23(y[i]) + "\r\n";
    return TextFile::Write(path, text, why);
}

QString WithTxtEnding(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // dot > 0 keeps a leading dot in the stem: "/a/.data" becomes "/a/.data.txt", "/a/run.csv"
    // becomes "/a/run.txt", and "/a/run" becomes "/a/run.txt".
    const int dot = int(name.lastIndexOf('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    // The directory part is cut from the given path by length, so its separators stay as written.
    const QString dir = path.left(path.size() - name.size());
    return dir + stem + QStringLiteral(".txt");
}

bool ZoomRefused(const Chart &chart, const QRect &r)
{
    for (AxisKind k : {AxisKind::Left, AxisKind::Right, AxisKind::Top, AxisKind::Bottom}) {
        double smin = 0, smax = 0;
        // If any axis kind has no saved limits, the whole zoom is allowed at once.
        if (!chart.savedLimits(k, smin, smax))
            return false; // no saved scales: the chart is not zoomed yet
        const Axis &a = chart.axis(k);
        if (!chart.axisUsed(a))
            continue; // an axis without series has no range to guard (it would refuse every zoom)
        // s is the saved range and n the range the rectangle would show on this axis. The zoom is
        // refused when n is below 5% of s, as with a saved 0..100 and a 4-unit rectangle, or
        // whenever s exceeds 5000; the floor of 1e-10 avoids dividing by zero.
        const double s = std::fabs(smax - smin);
        const double n = a.isHorizontal()
                             ? std::fabs(a.scale.PosToValue(r.left()) - a.scale.PosToValue(r.right()))
                             : std::fabs(a.scale.PosToValue(r.top()) - a.scale.PosToValue(r.bottom()));
        if (n / std::max(s, 1e-10) < 0.05 || s > 5000)
            return true;
    }
    return false;
}

} // namespace qelt
