// The sound card through ALSA. The program's thread only queues each change with its moment;
// a thread of this output renders the sine on a sample timeline laid a fixed latency behind
// the machine's clock, so element lengths come out exact whatever the program's scheduling.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/host/process/host_clock.h"
#include "platform/host/process/safety.h"
#include "platform/host/audio/alsa_pcm.h"
#include "platform/host/audio/tone_outputs.h"
#include "platform/machine/machine.h"

namespace pc::host {

namespace {

// A change is rendered this long after its moment, so one that the program makes a little
// late still finds its place on the timeline...
constexpr std::int64_t hold_us = 50'000;
// ...and played this long after it, which leaves the device that much of sound in hand.
constexpr std::int64_t latency_us = 100'000;
constexpr unsigned buffer_us = 250'000;
constexpr auto tick = std::chrono::milliseconds(5);
// A second of silence after a burst lets the stream stop until the next one.
constexpr std::int64_t idle_after_frames = tone_sample_rate;
constexpr std::size_t chunk_frames = 1024;
// Underruns in a row that one pass handles before it waits for the next tick.
constexpr int max_recoveries = 3;
// How long the end of the program waits for the last sound to be played.
constexpr auto finish_wait = std::chrono::milliseconds(latency_us / 1000 + 500);

std::atomic<bool> emergency_silence{false};

std::int64_t us_between(std::uint64_t from, std::uint64_t to) {
  return static_cast<std::int64_t>(to - from);
}

struct Change {
  unsigned hz;
  std::uint64_t at_us;
};

class AlsaOutput final : public ToneOutput {
 public:
  AlsaOutput(AlsaPcm pcm, unsigned channels, std::string device, double level)
      : pcm_(std::move(pcm)), channels_(channels), device_(std::move(device)), renderer_(level) {
    thread_ = start_worker_thread([this] { feed(); });
  }

  ~AlsaOutput() override { stop_thread(); }

  void set_tone(unsigned hz, std::uint64_t at_us) override {
    if (failed_.load(std::memory_order_acquire)) {
      tell_failure();
      return;
    }
    sounding_ = hz;
    {
      std::lock_guard lock(mutex_);
      queued_.push_back({hz, at_us});
    }
    wake_.notify_all();
  }

  void finish() override {
    if (!thread_.joinable()) return;
    if (sounding_ != 0) set_tone(0, monotonic_us());
    std::unique_lock lock(mutex_);
    finishing_ = true;
    wake_.notify_all();
    wake_.wait_for(lock, finish_wait, [this] { return done_; });
    lock.unlock();
    stop_thread();
  }

 private:
  // ---- the program's thread ----

  void tell_failure() {
    if (told_) return;
    told_ = true;
    post_speaker_notice(failure_.c_str());
  }

  void stop_thread() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // ---- the feeding thread ----

  void feed() {
    for (;;) {
      bool finishing = false;
      {
        std::unique_lock lock(mutex_);
        if (streaming_ || !pending_.empty()) {
          wake_.wait_for(lock, tick, [this] { return stopping_; });
        } else {
          wake_.wait(lock, [this] { return stopping_ || finishing_ || !queued_.empty(); });
        }
        if (stopping_) break;
        pending_.insert(pending_.end(), queued_.begin(), queued_.end());
        queued_.clear();
        finishing = finishing_;
      }
      if (emergency_silence.load()) {
        snd_pcm_drop(pcm_);
        break;
      }
      if (!pump(monotonic_us())) break;
      if (finishing && played_out()) break;
    }
    snd_pcm_drop(pcm_);
    std::lock_guard lock(mutex_);
    done_ = true;
    wake_.notify_all();
  }

  // Renders the timeline up to the moment hold_us ago. False once the device has failed.
  bool pump(std::uint64_t now) {
    for (int recoveries = 0; recoveries <= max_recoveries;) {
      drop_silence_changes();
      if (!pending_.empty() && renderer_.quiet() && !burst_placed_) start_burst(now);
      if (!streaming_) return true;
      std::int64_t target = frame_of(now - hold_us);
      if (!pending_.empty()) {
        std::int64_t at = frame_of(pending_.front().at_us);
        // A change made after its place was rendered comes at once, and the rest of the
        // timeline moves along with it, so the elements after it keep their lengths.
        if (at < written_) {
          anchor_frame_ += written_ - at;
          at = written_;
        }
        if (at == written_) {
          apply(pending_.front().hz);
          pending_.pop_front();
          continue;
        }
        target = std::min(target, at);
      }
      if (written_ >= target) break;
      snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
      if (room < 0) {
        if (!recover(static_cast<int>(room), now)) return false;
        ++recoveries;
        continue;
      }
      if (room == 0) break;
      std::int64_t count =
          std::min({target - written_, std::int64_t{room}, std::int64_t{chunk_frames}});
      if (!render_and_write(static_cast<std::size_t>(count), now)) return false;
    }
    stop_when_idle();
    return true;
  }

  // A stop while nothing sounds changes nothing.
  void drop_silence_changes() {
    while (!pending_.empty() && pending_.front().hz == 0 && renderer_.quiet() && !burst_placed_) {
      pending_.pop_front();
    }
  }

  // A burst out of silence is placed afresh: it plays latency_us after its moment.
  void start_burst(std::uint64_t now) {
    const Change& first = pending_.front();
    std::int64_t playing = written_;
    snd_pcm_sframes_t delay = 0;
    if (streaming_ && snd_pcm_delay(pcm_, &delay) == 0) playing -= delay;
    anchor_us_ = first.at_us;
    std::int64_t plays_at = playing + samples_for_us(latency_us - us_between(first.at_us, now));
    anchor_frame_ = std::max(written_, plays_at);
    streaming_ = true;
    burst_placed_ = true;
  }

  std::int64_t frame_of(std::uint64_t at_us) const {
    return anchor_frame_ + samples_for_us(us_between(anchor_us_, at_us));
  }

  void apply(unsigned hz) {
    if (hz != 0) burst_placed_ = false;
    renderer_.change(hz);
  }

  bool render_and_write(std::size_t count, std::uint64_t now) {
    std::int16_t mono[chunk_frames];
    quiet_frames_ = renderer_.quiet() ? quiet_frames_ + std::int64_t(count) : 0;
    renderer_.render(mono, count);
    std::int16_t stereo[2 * chunk_frames];
    const std::int16_t* frames = mono;
    if (channels_ == 2) {
      for (std::size_t i = 0; i < count; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
      frames = stereo;
    }
    snd_pcm_sframes_t written = snd_pcm_writei(pcm_, frames, count);
    if (written < 0) return recover(static_cast<int>(written), now);
    // Frames the device did not take are lost; the timeline counts only what it has.
    written_ += written;
    return true;
  }

  // An underrun or a suspend starts the stream again, latency_us ahead of the present.
  bool recover(int error, std::uint64_t now) {
    if (error == -EAGAIN) return true;
    int result = snd_pcm_recover(pcm_, error, 1);
    if (result < 0) {
      fail(result);
      return false;
    }
    written_ = 0;
    anchor_us_ = now;
    anchor_frame_ = samples_for_us(latency_us);
    return true;
  }

  void fail(int error) {
    failure_ =
        "Sound card " + device_ + ": " + snd_strerror(error) + "; AFSK tones are no longer played.";
    failed_.store(true, std::memory_order_release);
  }

  void stop_when_idle() {
    if (!pending_.empty() || !renderer_.quiet() || quiet_frames_ < idle_after_frames) return;
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    streaming_ = false;
    written_ = 0;
    quiet_frames_ = 0;
  }

  // Everything asked for has been rendered and the device has played it.
  bool played_out() {
    if (!pending_.empty() || !renderer_.quiet()) return false;
    snd_pcm_sframes_t delay = 0;
    return !streaming_ || snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0 ||
           quiet_frames_ >= samples_for_us(latency_us);
  }

  AlsaPcm pcm_;
  unsigned channels_;
  std::string device_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Change> queued_;  // from the program, under mutex_
  bool finishing_ = false;     // under mutex_
  bool stopping_ = false;      // under mutex_
  bool done_ = false;          // under mutex_: the thread has ended

  std::atomic<bool> failed_{false};
  std::string failure_;  // written by the thread before failed_ is set

  unsigned sounding_ = 0;  // the program's thread only
  bool told_ = false;

  // The feeding thread only.
  ToneRenderer renderer_;
  std::deque<Change> pending_;
  bool streaming_ = false;     // the device is being fed
  bool burst_placed_ = false;  // the burst's first change has its place, not yet rendered
  std::int64_t written_ = 0;   // frames since the stream was last prepared
  std::int64_t anchor_frame_ = 0;
  std::uint64_t anchor_us_ = 0;
  std::int64_t quiet_frames_ = 0;

  std::thread thread_;
};

AlsaPcm open_pcm(const std::string& device, unsigned& channels, std::string& problem) {
  quiet_alsa_library();
  AlsaPcm pcm;
  int error = pcm.open(device, AlsaPcm::playback);
  if (error < 0) {
    problem = "cannot open ALSA device " + device + " (" + snd_strerror(error) + ")";
    return pcm;
  }
  // Devices without a mono mode get the same sine on both channels. The stream starts with
  // its first frames: the timeline never fills the whole buffer.
  error = pcm.set_shape(tone_sample_rate, buffer_us / 4, buffer_us, channels);
  if (error == 0) error = pcm.set_start_threshold(1);
  if (error < 0) {
    problem =
        "ALSA device " + device + " cannot play 48 kHz 16-bit sound (" + snd_strerror(error) + ")";
    return AlsaPcm();
  }
  return pcm;
}

}  // namespace

std::unique_ptr<ToneOutput> open_alsa_output(const std::string& device, double level,
                                             std::string& problem) {
  unsigned channels = 1;
  AlsaPcm pcm = open_pcm(device, channels, problem);
  if (pcm == nullptr) return nullptr;
  emergency_silence = false;  // an emergency stop silences what was open then
  return std::make_unique<AlsaOutput>(std::move(pcm), channels, device, level);
}

namespace {

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quiet_alsa_library() {
  static const bool quiet = (snd_lib_error_set_handler(ignore_alsa_message), true);
  (void)quiet;
}

namespace emergency {
void silence_alsa() { emergency_silence.store(true); }
}  // namespace emergency

}  // namespace pc::host
