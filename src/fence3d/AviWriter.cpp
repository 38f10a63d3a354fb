/*
 * Encodes QImages into an AVI file through the libav libraries. Start sets up the container, an
 * MPEG-4 Part 2 encoder with a fixed quantiser and a BGRA to YUV420P converter, and opens
 * "<FileName>.part". AddFrame converts and encodes each picture, and Finish flushes the encoder,
 * writes the trailer and moves the part file over FileName. Every libav object lives in Impl,
 * whose release frees them all and resets its pointers and open flag, so Start, Finish and the
 * destructor can each call it. A failure returns false, with the reason (and libav's error text)
 * in why when why is given.
 */
#include "fence3d/AviWriter.h"
#include "core/FileWrite.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>

#include <algorithm>
#include <cmath>

namespace qelt
{

// open holds only between a successful Start and the next Finish or release. nextPts numbers
// frames from 0, one codec time-base tick per frame.
struct AviWriter::Impl {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scaler = nullptr;
    std::int64_t nextPts = 0;
    int frames = 0;
    bool open = false;

    // Frees only what is set (the av_*_free calls accept null), so it works after a Start that
    // stopped partway. The output file is closed before its context is freed.
    void release()
    {
        if (scaler)
            sws_freeContext(scaler);
        scaler = nullptr;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        format = nullptr;
        stream = nullptr;
        open = false;
    }

    // Sends one frame (or the flush when f is null) and writes the packets that come out.
    int encode(AVFrame *f)
    {
        int rc = avcodec_send_frame(codec, f);
        if (rc < 0)
            return rc;
        for (;;) {
            rc = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder needs more input and EOF means the flush is done; both end
            // this round without error.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            // Packets carry codec time-base stamps, and the muxer may change the stream's time
            // base when it writes the header, so they are rescaled.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0)
                return rc;
        }
    }
};

namespace
{

// Always returns false, so callers can return its result directly; a negative rc adds libav's
// message.
bool fail(std::string *why, const std::string &reason, int rc = 0)
{
    if (why) {
        *why = reason;
        if (rc < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(rc, text, sizeof text);
            *why += std::string(": ") + text;
        }
    }
    return false;
}

} // namespace

AviWriter::AviWriter() : d(std::make_unique<Impl>()) {}

AviWriter::~AviWriter()
{
    // Finish here has no why, so a failure while closing goes unreported.
    if (d->open)
        Finish();
    d->release();
}

bool AviWriter::IsOpen() const
{
    return d->open;
}

int AviWriter::FramesWritten() const
{
    return d->frames;
}

bool AviWriter::Start(std::string *why)
{
    // A second Start first completes and renames the video already open.
    if (d->open)
        Finish();
    d->release();
    d->frames = 0;
    d->nextPts = 0;
    // 4:2:0 chroma needs even sizes: 641x481 becomes 640x480.
    const int w = Width / 2 * 2, h = Height / 2 * 2;
    if (w <= 0 || h <= 0 || FrameTime <= 0)
        return fail(why, "the frame size or frame time is not positive");
    // The video is written under a temporary name and renamed when it is done, so an older
    // video of that name stays until the new one is complete.
    const QString partName = FileName + QStringLiteral(".part");
    const QByteArray path = QFile::encodeName(partName);
    if (QFile::exists(partName) && !QFile::remove(partName))
        return fail(why, "the old temporary video cannot be deleted");

    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder)
        return fail(why, "no compressor for XVID is installed");
    int rc = avformat_alloc_output_context2(&d->format, nullptr, "avi", path.constData());
    if (rc < 0 || !d->format)
        return fail(why, "the AVI container is not available", rc);
    d->stream = avformat_new_stream(d->format, nullptr);
    d->codec = avcodec_alloc_context3(encoder);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (!d->stream || !d->codec || !d->frame || !d->packet) {
        d->release();
        return fail(why, "out of memory");
    }
    AVCodecContext *c = d->codec;
    c->codec_tag = MKTAG('X', 'V', 'I', 'D');
    c->width = w;
    c->height = h;
    // One tick is FrameTime ms, so a FrameTime of 40 gives 25 frames per second.
    c->time_base = AVRational{FrameTime, 1000};
    c->framerate = AVRational{1000, FrameTime};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = 12;
    // Fixed quantiser from the quality: 10000 gives 2 (best), 0 gives 10.
    const int q =
        std::clamp(int(std::lround(2.0 + (10000 - std::clamp(Quality, 0, 10000)) * 8.0 / 10000.0)), 2, 31);
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * q;
    if (d->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(c, encoder, nullptr);
    if (rc < 0) {
        d->release();
        return fail(why, "the XVID compressor cannot be opened", rc);
    }
    d->stream->time_base = c->time_base;
    rc = avcodec_parameters_from_context(d->stream->codecpar, c);
    if (rc < 0) {
        d->release();
        return fail(why, "the video stream cannot be set up", rc);
    }
    // The fourcc is also set on the stream parameters, which the AVI header is written from.
    d->stream->codecpar->codec_tag = MKTAG('X', 'V', 'I', 'D');

    d->frame->format = c->pix_fmt;
    d->frame->width = w;
    d->frame->height = h;
    rc = av_frame_get_buffer(d->frame, 0);
    if (rc < 0) {
        d->release();
        return fail(why, "out of memory", rc);
    }
    // Converts only the pixel format at the same size; AddFrame does any scaling beforehand with
    // QImage.
    d->scaler = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
    if (!d->scaler) {
        d->release();
        return fail(why, "no colour conversion for the frames");
    }
    rc = avio_open(&d->format->pb, path.constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        d->release();
        return fail(why, "the video file cannot be created", rc);
    }
    rc = avformat_write_header(d->format, nullptr);
    if (rc < 0) {
        d->release();
        // The header failed after the file was created, so the part file is removed.
        QFile::remove(partName);
        return fail(why, "the video file cannot be written", rc);
    }
    d->open = true;
    return true;
}

bool AviWriter::AddFrame(const QImage &picture, std::string *why)
{
    if (!d->open)
        return fail(why, "no video is open");
    const int w = d->codec->width, h = d->codec->height;
    // Scaling ignores the aspect ratio, so a picture of another shape is stretched to the frame.
    QImage img = picture.size() == QSize(w, h) ? picture : picture.scaled(w, h);
    img = img.convertToFormat(QImage::Format_ARGB32); // BGRA bytes in memory on this machine
    // The encoder may still hold the previous frame's buffer; this makes the frame writable before
    // it is overwritten.
    int rc = av_frame_make_writable(d->frame);
    if (rc < 0)
        return fail(why, "the frame buffer is busy", rc);
    const uint8_t *src[1] = {img.constBits()};
    const int stride[1] = {int(img.bytesPerLine())};
    sws_scale(d->scaler, src, stride, 0, h, d->frame->data, d->frame->linesize);
    d->frame->pts = d->nextPts++;
    rc = d->encode(d->frame);
    if (rc < 0)
        return fail(why, "the frame cannot be written", rc);
    ++d->frames;
    return true;
}

bool AviWriter::Finish(std::string *why)
{
    if (!d->open)
        return fail(why, "no video is open");
    // A null frame drains the packets the encoder held back. The trailer is written even if that
    // fails, and everything is released before the rename so the file is closed.
    int rc = d->encode(nullptr);
    const int trailer = av_write_trailer(d->format);
    d->release();
    const QString partName = FileName + QStringLiteral(".part");
    // On either failure the part file is removed, and the video already at FileName is left as it
    // was.
    if (rc < 0 || trailer < 0) {
        QFile::remove(partName);
        return rc < 0 ? fail(why, "the last frames cannot be written", rc)
                      : fail(why, "the video file cannot be closed", trailer);
    }
    // Renamed over the old video in one step: a failure or a kill leaves the old one whole.
    std::string reason;
    if (!MoveFileIntoPlace(QFile::encodeName(partName).toStdString(),
                           QFile::encodeName(FileName).toStdString(), &reason))
        return fail(why, "the video cannot be renamed from " + partName.toStdString() + ": " + reason);
    return true;
}

} // namespace qelt
