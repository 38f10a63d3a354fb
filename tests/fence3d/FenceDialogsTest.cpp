/*
 * Drives the fence3d dialogs with real widgets. The UTM zone picker is clicked with synthetic
 * mouse events. The projection dialog is fed a trace and points, then checked series by series.
 * The video recorder runs against a widget that repaints. The recording window only exists while
 * RunVideoCapture runs, so each single-shot timer that looks for it among the top-level widgets
 * must be queued before that call. Rendered figures are saved for inspection, and the written
 * video is measured by counting demuxed packets.
 */
#include "chart/ChartView.h"
#include "chart/Series.h"
#include "core/Utm.h"
#include "fence3d/ProjectionDialog.h"
#include "fence3d/UtmZoneDialog.h"
#include "fence3d/VideoWindow.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "common/FakePrompts.h"
#include "common/TestFigures.h"
#include "common/VideoRecording.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

// The widget pixel at the centre of a zone column at a latitude.
QPoint mapPixel(const UtmZoneMap &map, double zoneX, double latitude)
{
    // Zones split the plot width into 60 equal columns, and latitude runs from 90 at the top to
    // -90 at the bottom. With a 600-pixel-wide plot, zone 18 at latitude -30 lands 175 pixels
    // right of the left edge and two thirds of the way down.
    const QRect r = map.PlotRect();
    return {int(r.left() + (zoneX - 0.5) * r.width() / 60.0),
            int(r.top() + (90.0 - latitude) * r.height() / 180.0)};
}

void click(QWidget *w, Qt::MouseButton button, QPoint at)
{
    // The press carries the button in the held-buttons set and the release clears it, so the
    // widget sees one complete click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), button, button, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), button, {}, {});
    QApplication::sendEvent(w, &release);
}

void saveFigure(QWidget &w, const char *name)
{
    SaveTestFigure(w.grab(), QString::fromLatin1(name));
}

} // namespace

TEST(UtmZoneDialog, RightClickOnTheMapAndCountryChoice)
{
    UtmZoneDialog d(false);
    d.resize(640, 400);
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.windowTitle(), "UTM zone");
    EXPECT_FALSE(d.KilometreCheck->isVisible());
    EXPECT_FALSE(d.KilometreCheck->isChecked());

    // A right click south of the equator gives the negative zone number, here -18 for zone 18 at
    // 30 degrees south.
    click(d.ZoneMap, Qt::RightButton, mapPixel(*d.ZoneMap, 18, -30));
    EXPECT_EQ(d.ZoneSpin->value(), -18);
    click(d.ZoneMap, Qt::LeftButton, mapPixel(*d.ZoneMap, 40, 30)); // left clicks pick nothing
    EXPECT_EQ(d.ZoneSpin->value(), -18);
    // x = 2 in widget coordinates, at or left of the plot's first column, still resolves to zone
    // 1.
    click(d.ZoneMap, Qt::RightButton, QPoint(2, mapPixel(*d.ZoneMap, 1, 45).y()));
    EXPECT_EQ(d.ZoneSpin->value(), 1);

    // Choosing a country sets the spin box from it; choosing index 0 afterwards leaves the zone as
    // it was.
    d.CountryCombo->setCurrentIndex(d.CountryCombo->findText("Samoa"));
    EXPECT_EQ(d.ZoneSpin->value(), -2);
    d.CountryCombo->setCurrentIndex(0);
    EXPECT_EQ(d.ZoneSpin->value(), -2);
    saveFigure(d, "fence3d-utm-zone.png");

    // Constructed with true, the kilometre check box starts checked.
    UtmZoneDialog km(true);
    EXPECT_TRUE(km.KilometreCheck->isChecked());
}

TEST(ProjectionDialog, PlotsTraceOriginalAndProjectedPoints)
{
    ProjectionDialog d;
    d.Trace = {{0, 0}, {1000, 0}, {1000, 800}};
    // The first two of the eight values are the plan position, which ProjectOntoProfile moves onto
    // the trace in place. Point (1100, 500) is nearest to the leg from (1000, 0) to (1000, 800),
    // so it projects to (1000, 500).
    d.Points = {{-50, 40, 0, 0, 0, 0, 0, 0}, {600, -120, 0, 0, 0, 0, 0, 0}, {1100, 500, 0, 0, 0, 0, 0, 0}};
    ProjectOntoProfile(d.Trace, d.Points);
    d.PlotProjection();
    EXPECT_EQ(d.windowTitle(), "Data projection");
    EXPECT_EQ(d.TraceSeries->count(), 3);
    EXPECT_EQ(d.OriginalSeries->count(), 3);
    ASSERT_EQ(d.ProjectedSeries->count(), 3);
    EXPECT_EQ(d.ProjectedSeries->xValue(2), 1000.0); // insertion order kept
    EXPECT_EQ(d.ProjectedSeries->yValue(2), 500.0);
    EXPECT_TRUE(d.PlanChart->chart().MeasuringEnabled);
    d.show();
    QApplication::processEvents();
    saveFigure(d, "fence3d-projection.png");

    // Points that cannot be projected leave the positions as they were, without a dialog.
    ar3a far = {{5e6, 5e6, 0, 0, 0, 7, 0, 0}, {5e6 + 1, 5e6, 0, 0, 0, 7, 0, 0}};
    // The zone and the sixth value, 7, are checked after the call to show that a failed projection
    // changes neither.
    int zone = 31;
    FakePrompts ask;
    EXPECT_FALSE(ProjectPointsWithDialog(ask, nullptr, d.Trace, far, zone));
    EXPECT_TRUE(ask.asked.empty());
    EXPECT_EQ(zone, 31);
    EXPECT_EQ(far[0][5], 7.0);
}

namespace
{
class Scene : public QWidget
{
  public:
    int frame = 0;

  protected:
    // Each repaint advances the hue by 10 degrees, so consecutive recorded frames differ.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromHsv((frame++ * 10) % 360, 200, 220));
    }
};

// Counts packets by demuxing the file without decoding, and returns -1 when the file cannot be
// opened; for a single-stream file this is the frame count.
int videoFrames(const QString &fileName)
{
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, fileName.toUtf8().constData(), nullptr, nullptr) < 0)
        return -1;
    AVPacket *pkt = av_packet_alloc();
    int n = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
        ++n;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return n;
}
} // namespace

TEST(RecordVideoWindow, RecordsTheChartUntilStopped)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Movie.avi");
    Scene chart;
    chart.resize(161, 121);
    chart.show();
    QTimer rotation;
    rotation.setInterval(100);
    QObject::connect(&rotation, &QTimer::timeout, &chart, [&] { chart.update(); });

    bool rotatedWhileOpen = false;
    // Queued before RunVideoCapture so it fires while the recording window is open. It checks the
    // window, notes whether the rotation timer runs, then records for 700 ms and at least two
    // frames.
    QTimer::singleShot(100, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *rw = qobject_cast<RecordVideoWindow *>(top)) {
                EXPECT_EQ(rw->windowTitle(), "Record video");
                // The 161 x 121 widget is recorded at 160 x 120, one pixel less in each odd
                // dimension.
                EXPECT_EQ(rw->Recorder.FrameWidth(), 160);
                EXPECT_EQ(rw->Recorder.FrameHeight(), 120);
                rotatedWhileOpen = rotation.isActive();
                RecordAtLeast(*rw, 700, 2);
            }
    });
    const int result = RunVideoCapture(&chart, &rotation, file);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(rotatedWhileOpen);
    // Closing the recorder stops the rotation timer again.
    EXPECT_FALSE(rotation.isActive());
    const int frames = videoFrames(file);
    EXPECT_GE(frames, 2); // about 10 in 0.7 s at 67 ms; on a busy machine the two take longer
    EXPECT_LE(frames, 12);
}

TEST(RecordVideoWindow, ClosedBeforeRecordingWritesNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Movie.avi");
    QWidget chart;
    chart.resize(64, 48);
    // Closes the recording window before anything is recorded. RunVideoCapture then returns 0,
    // accepts a null rotation timer and creates no file.
    QTimer::singleShot(50, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<RecordVideoWindow *>(top))
                top->close();
    });
    EXPECT_EQ(RunVideoCapture(&chart, nullptr, file), 0);
    EXPECT_FALSE(QFileInfo::exists(file));
}
