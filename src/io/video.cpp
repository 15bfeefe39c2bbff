/*
 * Writes an AVI through libavformat in three stages. create_video opens the container on a
 * temporary file, add_frame and its two public callers append frames, and close_video finishes,
 * patches and renames the file. The first frame sets up the stream, fixes its size, and decides
 * between raw bottom-up BGR packets and an FFV1 or MJPEG encoder fed through swscale. The open
 * VideoFile lives in the engine's video state; any failure sets `failed`, and every later frame is
 * refused.
 */
#include "io/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <string>

#include "core/engine_state.h"
#include "core/last_error.h"
#include "imaging/lib/decode.h"
#include "imaging/lib/image_source.h"
#include "imaging/lib/image_writer.h"

// Owns every libav object of one recording. The destructor frees them whatever stage the recording
// reached, and frees the format context only when one was allocated.
struct VideoFile {
    // Declared first so it goes last: the temporary is removed only after libavformat let go.
    PendingFile pending;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr; // made with the first frame
    AVCodecContext* encoder = nullptr; // null for uncompressed frames
    SwsContext* convert = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Milliseconds per frame; it becomes the period/1000-second time base shared by the stream and
    // the encoder.
    int32_t period = 0;
    int64_t frameIndex = 0;
    // Set by the first failure; afterwards every frame is refused.
    bool failed = false;
    // The canvas size at creation, which raw RGB24 frames must match.
    int32_t canvasWidth = 0, canvasHeight = 0;

    ~VideoFile()
    {
        sws_freeContext(convert);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        if (format) {
            // The I/O context is closed before the format context is freed, because
            // avformat_free_context does not close it.
            avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

namespace {
VideoWriterState& video() { return engine().video; }

void report(const char* operation, const std::string& reason) { set_last_error((std::string(operation) + ": " + reason).c_str()); }

// A period of 40 gives a 40/1000 s time base, so frame n has timestamp n and lasts one tick.
AVRational time_base(const VideoFile& v) { return {v.period, 1000}; }

bool write_packet(VideoFile& v, AVPacket* packet, AVRational from)
{
    // The muxer may change the stream's time base while writing the header, so packets are
    // rescaled from the encoder's or frame's base here.
    av_packet_rescale_ts(packet, from, v.stream->time_base);
    packet->stream_index = v.stream->index;
    return av_write_frame(v.format, packet) >= 0;
}

// Hands everything the encoder holds to the file; `frame` null drains it at the end.
bool encode(VideoFile& v, const AVFrame* frame)
{
    if (avcodec_send_frame(v.encoder, frame) < 0)
        return false;
    for (;;) {
        const int got = avcodec_receive_packet(v.encoder, v.packet);
        // EAGAIN means the encoder wants more input, and EOF means draining is over; either ends
        // this round successfully.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        const bool written = write_packet(v, v.packet, v.encoder->time_base);
        // The one packet is reused for every frame, so it is unreferenced even when the write
        // failed.
        av_packet_unref(v.packet);
        if (!written)
            return false;
    }
}

bool open_encoder(VideoFile& v, int32_t choice, int32_t width, int32_t height)
{
    const bool ffv1 = choice == kVideoFfv1;
    const AVCodec* codec = avcodec_find_encoder(ffv1 ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_MJPEG);
    if (!codec || !(v.encoder = avcodec_alloc_context3(codec)) || !(v.frame = av_frame_alloc()))
        return false;
    AVCodecContext& e = *v.encoder;
    e.width = width;
    e.height = height;
    e.time_base = time_base(v);
    // FFV1 keeps the colours exactly; motion JPEG at a fixed high quality, no chroma halving.
    e.pix_fmt = ffv1 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUVJ444P;
    if (!ffv1) {
        e.flags |= AV_CODEC_FLAG_QSCALE;
        // Quantiser 2 is requested through global_quality, which AV_CODEC_FLAG_QSCALE makes a
        // fixed scale rather than a rate target.
        e.global_quality = FF_QP2LAMBDA * 2;
    }
    // Containers that keep codec headers out of band need the encoder told so before
    // avcodec_open2.
    if (v.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(v.encoder, codec, nullptr) < 0 || avcodec_parameters_from_context(v.stream->codecpar, v.encoder) < 0)
        return false;
    v.frame->format = e.pix_fmt;
    v.frame->width = width;
    v.frame->height = height;
    v.frame->quality = e.global_quality;
    return av_frame_get_buffer(v.frame, 0) >= 0;
}

// The stream, set up by the first frame: the host's codec choice, or uncompressed without a
// chooser.
bool start_stream(VideoFile& v, int32_t width, int32_t height)
{
    const VideoCodecChooser choose = video().chooseCodec;
    const int32_t choice = choose ? choose(width, height) : kVideoUncompressed;
    // Any other answer from the chooser counts as a cancel; add_frame then marks the file failed.
    if (choice != kVideoUncompressed && choice != kVideoFfv1 && choice != kVideoMjpeg) {
        report("WriteAVI", "the codec choice was cancelled");
        return false;
    }
    if (!(v.stream = avformat_new_stream(v.format, nullptr)) || !(v.packet = av_packet_alloc()))
        return false;
    // Set before the header is written; the muxer may still adjust it, and write_packet's rescale
    // absorbs that.
    v.stream->time_base = time_base(v);
    AVCodecParameters& p = *v.stream->codecpar;
    p.codec_type = AVMEDIA_TYPE_VIDEO;
    p.width = width;
    p.height = height;
    AVDictionary* options = nullptr;
    if (choice == kVideoUncompressed) {
        p.codec_id = AV_CODEC_ID_RAWVIDEO;
        p.format = AV_PIX_FMT_BGR24;
        p.bits_per_coded_sample = 24;
        // A device-independent bitmap keeps its bottom row first and says so by a positive height.
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    } else if (!open_encoder(v, choice, width, height)) {
        report("WriteAVI", "the codec cannot be opened");
        return false;
    }
    const bool started = avformat_write_header(v.format, &options) >= 0;
    av_dict_free(&options);
    if (!started)
        report("WriteAVI", "the video header cannot be written");
    return started;
}

// One uncompressed frame: rows bottom first, blue-green-red, each padded to 4 bytes.
bool write_bitmap_frame(VideoFile& v, const ImageView& picture)
{
    // Rows round up to a multiple of 4 bytes: a width of 5 gives 15 bytes, padded to 16.
    const int64_t rowBytes = (int64_t(picture.width) * 3 + 3) & ~int64_t(3);
    if (av_new_packet(v.packet, int(rowBytes * picture.height)) < 0)
        return false;
    // Zeroing the whole packet fills the row padding.
    std::memset(v.packet->data, 0, size_t(rowBytes * picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
        // Rows are read from the bottom, so the packet's first row is the picture's last.
        const uint8_t* in = picture.row(picture.height - 1 - y);
        uint8_t* out = v.packet->data + y * rowBytes;
        for (int32_t x = 0; x < picture.width; ++x, in += picture.bytesPerPixel, out += 3) {
            // Bytes 2, 1, 0 turn RGB into BGR, and stepping by bytesPerPixel skips alpha in RGBA
            // input.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    v.packet->pts = v.packet->dts = v.frameIndex;
    v.packet->duration = 1;
    v.packet->flags |= AV_PKT_FLAG_KEY;
    const bool written = write_packet(v, v.packet, time_base(v));
    av_packet_unref(v.packet);
    return written;
}

bool write_encoded_frame(VideoFile& v, const ImageView& picture)
{
    const AVPixelFormat from = picture.bytesPerPixel == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    // The cached context is reused while size and formats stay the same. SWS_POINT suffices
    // because only the pixel format changes, never the size.
    v.convert = sws_getCachedContext(v.convert, picture.width, picture.height, from, picture.width, picture.height,
                                     v.encoder->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    // The encoder may still reference the previous frame's buffers; av_frame_make_writable gives
    // the frame its own before sws_scale overwrites them.
    if (!v.convert || av_frame_make_writable(v.frame) < 0)
        return false;
    const uint8_t* planes[1] = {picture.pixels};
    const int strides[1] = {int(picture.stride)};
    sws_scale(v.convert, planes, strides, 0, picture.height, v.frame->data, v.frame->linesize);
    v.frame->pts = v.frameIndex;
    return encode(v, v.frame);
}

// Adds a frame of top-first RGB or RGBA rows; a refused frame writes nothing.
bool add_frame(const ImageView& picture)
{
    VideoFile* v = video().file;
    if (!v || v->failed || !picture.valid())
        return false;
    if (!v->stream) {
        if (!start_stream(*v, picture.width, picture.height)) {
            v->failed = true;
            return false;
        }
    } else if (picture.width != v->stream->codecpar->width || picture.height != v->stream->codecpar->height) {
        return false; // the stream keeps the size of its first frame
    }
    if (!(v->encoder ? write_encoded_frame(*v, picture) : write_bitmap_frame(*v, picture))) {
        report("WriteAVI", "the frame cannot be written");
        v->failed = true;
        return false;
    }
    ++v->frameIndex;
    return true;
}

// libavformat leaves the stream header's handler empty for uncompressed frames; players of
// device-independent bitmaps look for "DIB " there.
bool mark_bitmap_handler(const std::string& path)
{
    // Searches the first 4096 bytes for a 'strh' chunk whose type, 8 bytes after the tag, is
    // 'vids'. The handler follows at 12 bytes, after the 4-byte size and the 4-byte type.
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    char head[4096] = {};
    const size_t n = std::fread(head, 1, sizeof head, file);
    bool marked = false;
    for (size_t i = 0; i + 16 <= n && !marked; ++i)
        if (std::memcmp(head + i, "strh", 4) == 0 && std::memcmp(head + i + 8, "vids", 4) == 0)
            marked = std::fseek(file, long(i + 12), SEEK_SET) == 0 && std::fwrite("DIB ", 1, 4, file) == 4;
    return std::fclose(file) == 0 && marked;
}

// Ends the file: false when nothing complete came of it, and then nothing is left at the path.
bool finish_video(VideoFile& v)
{
    // A video with no frame, or whose I/O is already closed, is not kept; the PendingFile
    // destructor then removes the temporary.
    if (!v.stream || v.frameIndex == 0 || !v.format->pb) {
        report("CloseAVI", "no frame was written, no file is kept");
        return false;
    }
    std::string error;
    // The encoder is drained before the trailer so its last packets land inside the file; raw
    // frames have nothing to drain.
    const bool drained = !v.encoder || encode(v, nullptr);
    const bool ended = av_write_trailer(v.format) >= 0 && drained;
    // The file is closed before the handler patch reopens it by path, and before the rename.
    avio_closep(&v.format->pb);
    const bool marked = v.encoder || mark_bitmap_handler(v.pending.temporary);
    if (ended && marked && commit_pending_file(v.pending, error))
        return true;
    report("CloseAVI", error.empty() ? "the video cannot be completed" : error);
    return false;
}
} // namespace

bool create_video(const char* path, int32_t period)
{
    // An open video is finished first; its result is not returned from here.
    close_video();
    if (period <= 0) {
        report("CreateAVI", "the frame period must be above 0 milliseconds");
        return false;
    }
    // libav's notes go to the host's standard error; only its errors are worth that.
    av_log_set_level(AV_LOG_ERROR);
    auto v = std::make_unique<VideoFile>();
    std::string error;
    if (!open_pending_file(path, v->pending, error)) {
        report("CreateAVI", error);
        return false;
    }
    if (avformat_alloc_output_context2(&v->format, nullptr, "avi", nullptr) < 0 ||
        avio_open(&v->format->pb, v->pending.temporary.c_str(), AVIO_FLAG_WRITE) < 0) {
        report("CreateAVI", "the video file cannot be opened");
        return false;
    }
    v->period = period;
    v->canvasWidth = engine_read().canvas.width;
    v->canvasHeight = engine_read().canvas.height;
    // The engine takes ownership only once everything has opened. On the earlier returns, the
    // unique_ptr frees the partial file and its temporary.
    video().file = v.release();
    return true;
}

bool add_video_frame_from_bmp(const char* path)
{
    if (!video().file)
        return false;
    ImageSource source;
    RgbaImage picture;
    std::string error;
    if (!open_file_source(path, source) || guess_file_type(source.bytes) != FileType::Bmp ||
        !decode_image(source.bytes, picture, error))
        return false;
    return add_frame(packed_image(picture.pixels.data(), picture.width, picture.height, 4));
}

bool add_video_frame_rgb24(const uint8_t* pixels, int32_t width, int32_t height)
{
    const VideoFile* v = video().file;
    // Checked against the canvas size recorded by create_video; add_frame also checks against the
    // stream's first-frame size.
    if (!v || !pixels || width != v->canvasWidth || height != v->canvasHeight)
        return false;
    return add_frame(packed_image(const_cast<uint8_t*>(pixels), width, height, 3));
}

bool close_video()
{
    // The file is taken out of the state before finishing, so even a failed finish frees
    // everything and leaves no video open.
    std::unique_ptr<VideoFile> v(video().file);
    video().file = nullptr;
    return v && finish_video(*v);
}

void set_video_codec_chooser(VideoCodecChooser chooser) { video().chooseCodec = chooser; }
