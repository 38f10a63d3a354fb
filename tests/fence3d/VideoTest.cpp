/*
 * Tests check that AviWriter writes an MPEG-4 AVI tagged XVID which ReadVideoBack decodes, and
 * that VideoRecorder drives such a writer through its capture timer, start/stop button, countdown
 * and window closing. The writer is used in the order Start, AddFrame, Finish, and it refuses
 * frames before a successful Start and after Finish. Odd frame sizes are rounded down to even, and
 * frames of another size are scaled to the writer's size. The recorder pulls each frame from the
 * function given to its constructor and reports its outcome through WindowResult and CloseWindow.
 */
#include "common/FakePrompts.h"
#include "common/VideoReadBack.h"
#include "fence3d/AviWriter.h"
#include "fence3d/VideoRecorder.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

// Builds a 32-bit RGB frame of one colour, so the read-back checks depend only on that colour.
QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

} // namespace

TEST(AviWriter, WritesAnXvidAviThatReadsBack)
{
    QTemporaryDir dir;
    AviWriter w;
    w.FileName = dir.filePath("Movie.avi");
    w.Width = 161; // odd sizes are rounded down
    w.Height = 120;
    // Frame time is in milliseconds: the read-back frame rate is expected to be 1000/67, about
    // 14.93 frames per second.
    w.FrameTime = 67;
    w.Quality = 2000;
    ASSERT_TRUE(w.Start());
    // The first frame is white so the brightness check at the end can find it, and the later
    // frames are reds in steps of 20, from 20 up to 180.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(w.AddFrame(solid(161, 120, i == 0 ? Qt::white : QColor(20 * i, 0, 0))));
    ASSERT_TRUE(w.AddFrame(solid(30, 20, Qt::black))); // another size is scaled
    EXPECT_EQ(w.FramesWritten(), 11);
    ASSERT_TRUE(w.Finish());
    EXPECT_FALSE(w.IsOpen());
    // Once finished, the writer refuses even a frame that already has the right 160 by 120 size.
    EXPECT_FALSE(w.AddFrame(solid(160, 120, Qt::black)));

    const VideoInfo v = ReadVideoBack(w.FileName);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.codec, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(v.fourcc, MKTAG('X', 'V', 'I', 'D'));
    // The width of 161 is read back as 160.
    EXPECT_EQ(v.width, 160);
    EXPECT_EQ(v.height, 120);
    EXPECT_NEAR(av_q2d(v.frameRate), 1000.0 / 67.0, 1e-6);
    // Eleven decoded frames: the ten added first plus the scaled black one.
    EXPECT_EQ(v.decoded, 11);
    EXPECT_GT(v.firstLuma, 230); // the white first frame
}

TEST(AviWriter, StartFailsCleanlyWhereNoFileCanBeCreated)
{
    QTemporaryDir dir;
    AviWriter w;
    w.FileName = dir.filePath("no/such/folder/Movie.avi");
    std::string why;
    // Start fills the optional string with the reason it failed.
    EXPECT_FALSE(w.Start(&why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(w.IsOpen());
    EXPECT_FALSE(w.AddFrame(solid(64, 48, Qt::red)));
}

TEST(VideoRecorder, FrameSizeIsTheChartRoundedDownToEven)
{
    // Each tuple is chart width and height, then the expected frame size; 1 by 3 becomes 0 by 2,
    // which shows the rounding reaches zero.
    for (auto [w, h, ew, eh] : {std::tuple{641, 481, 640, 480}, {640, 480, 640, 480}, {1, 3, 0, 2}}) {
        VideoRecorder r("unused.avi", w, h, {});
        EXPECT_EQ(r.FrameWidth(), ew);
        EXPECT_EQ(r.FrameHeight(), eh);
    }
}

TEST(VideoRecorder, RecordingByButtonAndCountdown)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Movie.avi");
    int closes = 0;
    // A 65 by 49 chart gives 64 by 48 frames, and the frame source returns a green image of that
    // size.
    VideoRecorder r(file, 65, 49, [] { return solid(64, 48, Qt::green); });
    r.CloseWindow = [&] { ++closes; };
    // The capture timer runs right after construction, before any recording starts.
    EXPECT_TRUE(r.CaptureTimer().isActive());
    EXPECT_EQ(r.CaptureTimer().interval(), 67);
    r.CaptureFrame(); // not recording: nothing
    // No file exists until recording starts.
    EXPECT_FALSE(QFileInfo::exists(file));

    r.Painted();
    r.ButtonStartStop();
    ASSERT_TRUE(r.Recording);
    EXPECT_TRUE(r.ShowTimer().isActive());
    for (int i = 0; i < 5; ++i)
        r.CaptureFrame();
    EXPECT_EQ(r.Writer().FramesWritten(), 5);
    // Without a repaint the 121st countdown tick stops the recording.
    for (int tick = 1; tick <= 120; ++tick)
        r.ShowTimeTick();
    EXPECT_TRUE(r.Recording);
    // The 121st tick ends the recording, sets the result to 1, closes the window once and stops
    // the countdown timer.
    r.ShowTimeTick();
    EXPECT_FALSE(r.Recording);
    EXPECT_EQ(r.WindowResult, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(r.ShowTimer().isActive());
    // The file holds only the five frames captured while recording.
    const VideoInfo v = ReadVideoBack(file);
    EXPECT_EQ(v.decoded, 5);
    EXPECT_EQ(v.width, 64);
}

TEST(VideoRecorder, ClosingTheWindow)
{
    QTemporaryDir dir;
    {
        // Before recording: result 0, no file.
        VideoRecorder r(dir.filePath("a.avi"), 64, 48, [] { return solid(64, 48, Qt::blue); });
        // Closing before any recording stops the capture timer, sets result 0 and leaves no file
        // behind.
        r.Closing();
        EXPECT_EQ(r.WindowResult, 0);
        EXPECT_FALSE(r.CaptureTimer().isActive());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.avi")));
    }
    {
        // While recording: the video is finished, result 1.
        VideoRecorder r(dir.filePath("b.avi"), 64, 48, [] { return solid(64, 48, Qt::blue); });
        r.ButtonStartStop();
        r.CaptureFrame();
        r.CaptureFrame();
        // Closing during a recording finishes the file, so both captured frames decode.
        r.Closing();
        EXPECT_EQ(r.WindowResult, 1);
        EXPECT_FALSE(r.Recording);
        EXPECT_EQ(ReadVideoBack(dir.filePath("b.avi")).decoded, 2);
    }
    {
        // A file that cannot be created: the error is shown and recording stays off.
        FakePrompts ask;
        VideoRecorder r(dir.filePath("no/folder/c.avi"), 64, 48, [] { return solid(64, 48, Qt::blue); });
        // The fake prompts record the error message instead of showing it.
        r.SetPrompts(ask);
        r.ButtonStartStop();
        EXPECT_FALSE(r.Recording);
        ASSERT_EQ(ask.said.size(), 1u);
        EXPECT_EQ(ask.asked[0].caption, QStringLiteral("Record video"));
        EXPECT_TRUE(ask.said[0].startsWith(QStringLiteral("The video cannot be recorded: ")));
        // The fixed prefix "The video cannot be recorded: " is exactly 30 characters, so a longer
        // message means the writer's reason follows it.
        EXPECT_GT(ask.said[0].size(), 30);
        EXPECT_FALSE(r.ShowTimer().isActive());
        // The window never closed here, so the result keeps -1.
        EXPECT_EQ(r.WindowResult, -1);
        r.CaptureFrame(); // adds nothing to a video that never started
        EXPECT_EQ(r.Writer().FramesWritten(), 0);
    }
}
