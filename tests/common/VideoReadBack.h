/*
 * Opens a video with libavformat, requires exactly one stream and records that stream's codec,
 * tag, size and frame rate. It then sends every packet through the matching decoder, draining
 * frames after each packet and once more after a flush. The returned VideoInfo has ok set only
 * when the file opened and its stream info was found; on failure the other fields keep their
 * defaults.
 */
#pragma once
// A video file read back with libavformat and every frame decoded: what the video tests check.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QString>

struct VideoInfo {
    bool ok = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
    unsigned fourcc = 0;
    int width = 0, height = 0;
    AVRational frameRate{0, 1};
    int packets = 0;
    int decoded = 0;
    int firstLuma = -1;
};

// Reads a video file back with libavformat and decodes every frame.
inline VideoInfo ReadVideoBack(const QString &fileName)
{
    VideoInfo info;
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, fileName.toUtf8().constData(), nullptr, nullptr) < 0)
        return info;
    if (avformat_find_stream_info(fmt, nullptr) < 0 || fmt->nb_streams != 1) {
        avformat_close_input(&fmt);
        return info;
    }
    const AVStream *st = fmt->streams[0];
    info.codec = st->codecpar->codec_id;
    info.fourcc = st->codecpar->codec_tag;
    info.width = st->codecpar->width;
    info.height = st->codecpar->height;
    // A zero numerator means the container gave no average rate, so the base rate r_frame_rate is
    // used instead.
    info.frameRate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
    const AVCodec *dec = avcodec_find_decoder(info.codec);
    AVCodecContext *ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    avcodec_open2(ctx, dec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            // Only the first decoded frame is sampled, at the middle byte of plane 0, e.g. row
            // 240, column 320 of a 640x480 frame.
            if (info.decoded++ == 0)
                info.firstLuma = frame->data[0][(frame->height / 2) * frame->linesize[0] + frame->width / 2];
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        ++info.packets;
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        drain();
    }
    // A null packet flushes the decoder, so frames it still holds come out in this last drain.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    info.ok = true;
    return info;
}
