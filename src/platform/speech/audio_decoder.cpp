#include "platform/speech/audio_decoder.hpp"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace pavisk {

namespace {

// The containers phones and recorders write voice notes in. Anything else (a
// playlist that points at other files, a video, a picture) is not opened.
constexpr const char* kContainers =
    "caf,mov,mp4,m4a,3gp,3g2,mj2,amr,amrnb,amrwb,wav,w64,ogg,mp3,aac,flac,matroska,webm";

// libav reports every damaged packet on stderr; the caller reports failures.
void quietLibav() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

bool isRegularFile(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

struct AudioDecoder::State {
  // Members, not file-local types: the state has linkage, and its fields'
  // types must have it too.
  struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
  };
  struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  };
  struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
  };

  std::unique_ptr<AVFormatContext, FormatCloser> format;
  std::unique_ptr<AVCodecContext, CodecFreer> codec;
  int stream = -1;

  // The resampler follows the decoded frames' format, which a stream may change.
  std::unique_ptr<SwrContext, ResamplerFreer> resampler;
  int inputRate = 0;
  int inputFormat = -1;
  AVChannelLayout inputLayout{};
  std::vector<std::int16_t> samples;

  ~State() { av_channel_layout_uninit(&inputLayout); }

  // Converts one decoded frame and hands its samples over.
  void convert(const AVFrame& frame,
               const std::function<void(std::span<const std::int16_t>)>& consume) {
    AVChannelLayout layout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels <= 0)
      av_channel_layout_default(&layout, frame.ch_layout.nb_channels > 0
                                             ? frame.ch_layout.nb_channels
                                             : codec->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame.ch_layout) < 0)
      throw AudioDecodeError();
    if (layout.nb_channels <= 0 || frame.sample_rate <= 0) {
      av_channel_layout_uninit(&layout);
      return;
    }
    if (!resampler || frame.sample_rate != inputRate || frame.format != inputFormat ||
        av_channel_layout_compare(&layout, &inputLayout) != 0) {
      if (resampler)
        flush(consume);
      SwrContext* raw = nullptr;
      AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
      if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, kSampleRate, &layout,
                              static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                              nullptr) < 0 ||
          swr_init(raw) < 0) {
        swr_free(&raw);
        av_channel_layout_uninit(&layout);
        throw AudioDecodeError();
      }
      resampler.reset(raw);
      inputRate = frame.sample_rate;
      inputFormat = frame.format;
      av_channel_layout_uninit(&inputLayout);
      inputLayout = layout;
    } else {
      av_channel_layout_uninit(&layout);
    }
    run(const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples, consume);
  }

  // Drains what the resampler still holds.
  void flush(const std::function<void(std::span<const std::int16_t>)>& consume) {
    if (resampler)
      run(nullptr, 0, consume);
  }

  void run(const std::uint8_t** input, int count,
           const std::function<void(std::span<const std::int16_t>)>& consume) {
    const int room = swr_get_out_samples(resampler.get(), count);
    if (room <= 0)
      return;
    samples.resize(static_cast<std::size_t>(room));
    std::uint8_t* output = reinterpret_cast<std::uint8_t*>(samples.data());
    const int converted = swr_convert(resampler.get(), &output, room, input, count);
    if (converted > 0)
      consume(std::span<const std::int16_t>(samples.data(), static_cast<std::size_t>(converted)));
  }
};

AudioDecoder::AudioDecoder(const std::filesystem::path& file) : state_(std::make_unique<State>()) {
  quietLibav();
  // A pipe or a device would block the reader; only a plain file is audio here.
  if (!isRegularFile(file))
    throw AudioDecodeError();

  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kContainers, 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* format = nullptr;
  // "file:" keeps a colon in the name from being read as another protocol.
  const std::string url = "file:" + file.string();
  const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0)
    throw AudioDecodeError();
  state_->format.reset(format);
  if (avformat_find_stream_info(format, nullptr) < 0)
    throw AudioDecodeError();

  const AVCodec* decoder = nullptr;
  state_->stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (state_->stream < 0 || decoder == nullptr)
    throw AudioDecodeError();
  state_->codec.reset(avcodec_alloc_context3(decoder));
  if (!state_->codec ||
      avcodec_parameters_to_context(state_->codec.get(),
                                    format->streams[state_->stream]->codecpar) < 0 ||
      avcodec_open2(state_->codec.get(), decoder, nullptr) < 0)
    throw AudioDecodeError();
}

AudioDecoder::~AudioDecoder() = default;

void AudioDecoder::decode(const std::function<void(std::span<const std::int16_t>)>& consume) {
  State& state = *state_;
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!packet || !frame)
    throw AudioDecodeError();

  bool sawPacket = false;
  bool decodedFrame = false;
  const auto receive = [&] {
    while (avcodec_receive_frame(state.codec.get(), frame.get()) >= 0) {
      decodedFrame = true;
      state.convert(*frame, consume);
      av_frame_unref(frame.get());
    }
  };

  while (av_read_frame(state.format.get(), packet.get()) >= 0) {
    if (packet->stream_index == state.stream) {
      sawPacket = true;
      // A packet the codec refuses (damaged, or a frame type it does not
      // implement) is skipped; the next one may decode.
      if (avcodec_send_packet(state.codec.get(), packet.get()) >= 0)
        receive();
    }
    av_packet_unref(packet.get());
  }
  if (avcodec_send_packet(state.codec.get(), nullptr) >= 0)
    receive();
  state.flush(consume);

  if (sawPacket && !decodedFrame)
    throw AudioDecodeError();
}

}  // namespace pavisk
