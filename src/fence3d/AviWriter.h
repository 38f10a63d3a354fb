#pragma once
// Writes an AVI video frame by frame: MPEG-4 Part 2 frames with the fourcc "XVID", compressed
// as they are added and written straight into the target file.
#include <QImage>
#include <QString>

#include <memory>
#include <string>

namespace qelt
{

class AviWriter
{
  public:
    AviWriter();
    ~AviWriter(); // finishes an open video
    AviWriter(const AviWriter &) = delete;
    AviWriter &operator=(const AviWriter &) = delete;

    // Frame size (even numbers; odd ones are rounded down), frame time in milliseconds and the
    // compression quality 0..10000 (higher is better); set before Start.
    int Width = 64;
    int Height = 48;
    int FrameTime = 1000;
    int Quality = 5000;
    QString FileName;

    // Replaces the file by a new video. False (why set, nothing open) when the file cannot be
    // created or no encoder is available.
    bool Start(std::string *why = nullptr);
    // Scales the picture to the frame size when it differs and appends it. False when no video
    // is open or encoding fails.
    bool AddFrame(const QImage &picture, std::string *why = nullptr);
    // Flushes the encoder and closes the file; true when the file is complete.
    bool Finish(std::string *why = nullptr);

    bool IsOpen() const;
    int FramesWritten() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qelt
