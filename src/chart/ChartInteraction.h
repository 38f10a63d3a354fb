#pragma once
// The chart's gestures: the hit test, mouse down / move / up with the cancel flag and the tool
// broadcast, axis and series popups, legend toggles, the measuring line, the axis hint, zoom
// and panning with the zoom guard. It is fed plain mouse events and asks a ChartUi for menus,
// dialogs and the clipboard, so it runs without windows.
#include "chart/Chart.h"

#include <QRect>
#include <QStringList>
#include <string>
#include <vector>

namespace qelt
{

// Clicked-part codes.
enum class ChartPart {
    None = 0,
    Legend = 1,
    Axis = 2,
    Series = 3,
    Title = 4,
    Foot = 5,
    ChartRect = 6,
    SeriesMarks = 7
};

struct ClickedPart {
    ChartPart part = ChartPart::None;
    Series *series = nullptr;
    Axis *axis = nullptr;
    ChartTitle *title = nullptr;
    int valueIndex = -1; // the point, -999 inside a hit polygon, or the legend item
};

// What the gestures ask of the user interface. The defaults do nothing (and choose nothing).
class ChartUi
{
  public:
    virtual ~ChartUi() = default;
    // A popup menu at p (chart pixels): the chosen item's index, or -1.
    virtual int popupMenu(const QStringList &items, QPoint p)
    {
        (void)items;
        (void)p;
        return -1;
    }
    virtual void editAxis(Chart &, Axis &) {}
    virtual void editSingleSeries(Series &) {}
    virtual void editTitle(Chart &, ChartTitle &) {}
    // A file name from a save dialog (filter "Text files|*.txt"); empty when cancelled.
    virtual QString saveFileName(const QString &filter)
    {
        (void)filter;
        return {};
    }
    virtual void setClipboardText(const QString &) {}
    // A message box (a failed save).
    virtual void showMessage(const QString &) {}
    // Shows the hint at p at once; an empty text hides it.
    virtual void showHint(const QString &, QPoint) {}
    // The hand cursor over an axis, and back to the view's own cursor.
    virtual void setAxisCursor(bool) {}
    virtual void repaint() {}
};

inline const QString AxisHintText = QStringLiteral("[Shift+RightClick] axis settings");

class ChartInteraction
{
  public:
    ChartInteraction(Chart &chart, ChartUi &ui);

    Chart &chart() { return chart_; }

    Qt::MouseButton zoomButton = Qt::LeftButton;
    Qt::MouseButton panButton = Qt::RightButton;
    int minimumZoomDrag = 4; // smallest drag (pixels) that zooms

    // Mouse events in chart pixels; doubleClick marks the second press of a double click.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p, bool doubleClick = false);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, QPoint p);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p);

    // The hit test (as last drawn). fromMouse skips series nobody listens to.
    ClickedPart PartAtPointEx(QPoint p, bool fromMouse) const;

    // Popup commands by index (see axisPopupItems / seriesPopupItems).
    void AxisPopupClick(int index);
    void SeriesPopupClick(int index);
    static QStringList axisPopupItems();
    static QStringList seriesPopupItems();
    void EditSingleSeries(Series &series);

    // A zoom or panning drag in progress.
    enum class Drag { None, Zoom, Pan };
    Drag drag() const { return drag_; }
    QRect zoomRectangle() const { return QRect(from_, to_).normalized(); }

  private:
    bool fire(const std::function<void()> &call);
    bool broadcastTools(MouseKind kind, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p);
    bool actOnPart(const ClickedPart &part, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p,
                   bool doubleClick, bool &returnNow);
    void startDrag(Qt::MouseButton button, QPoint p);
    void startMeasuring(QPoint p);
    void dragMeasuring(QPoint p);
    void updateAxisHint(QPoint p);

    Chart &chart_;
    ChartUi &ui_;
    Drag drag_ = Drag::None;
    QPoint from_;
    QPoint to_;
    bool handCursor_ = false;
};

// The display values of a series' points through its axes' DisplayOffset and DisplayScale.
void SeriesDisplayValues(const Chart &chart, const Series &series, std::vector<double> &x,
                         std::vector<double> &y);
// "to clipboard": one "x<TAB>y<CR><LF>" line per point in the general 15-digit form.
QString CopySeriesToClipboard(const std::vector<double> &x, const std::vector<double> &y);
// "Save": a header "X<TAB>Y", then the points in the 23-character real form, CR LF line ends.
// The file is replaced whole or not at all; false with the reason in why.
bool SaveSeriesText(const QString &path, const std::vector<double> &x, const std::vector<double> &y,
                    std::string *why = nullptr);
// The save dialog's name with the ending ".txt" in place of any other.
QString WithTxtEnding(const QString &path);
// Whether ZoomGuard refuses the zoom rectangle (chart pixels).
bool ZoomRefused(const Chart &chart, const QRect &r);

} // namespace qelt
