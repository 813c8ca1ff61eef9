#pragma once
// TSound: the program's one sound engine. It plays a block of system-format PCM (22050 Hz mono
// 16-bit) through a 5-second looping ring that worker threads refill, reports the position and
// the end of the data, and records from the default capture device into a fixed 300-second clip
// buffer, into which it also decodes MP3 clips.
//
// Threads: every operation is called from one thread (the user-interface thread). Three workers
// of the engine's own do the streaming: the capture drain (every 0.125 s while recording), the
// play position (every 689 bytes of playback) and the ring refill (twice per ring pass).
// Failures are shown through Reporter(), from a worker thread for the drain and the refill, so
// the installed reporter must accept calls from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/audio_compress.h"
#include "audio/busy_lock.h"
#include "audio/device.h"
#include "audio/pcm_format.h"

namespace vqtts {

// The number the desktop program gives the end-of-data event.
inline constexpr int kPlayEndMessage = 3014;

// Called once per end of the data, on the play-position worker thread, after the engine has
// stopped the ring and let go of its locks. It must only hand the news to the user-interface
// thread (post an event), never call the engine itself.
using PlayEndCallback = std::function<void()>;

// Results of the playback operations: 0 or one of these.
enum SoundResult : int {
  kSoundOk = 0,
  kSoundNoOutput = -1,      // the output device cannot be opened
  kSoundBadFormat = -2,     // the output device refuses the playback format
  kSoundNoRing = -3,        // the ring cannot be created, or there is none
  kSoundNoNotify = -4,      // the ring refuses its position notifications
  kSoundLockFailed = -5,    // the ring cannot be locked for a fill
  kSoundDeviceFailed = -6,  // the ring refused to start, stop or move its cursor
};

class TSound {
 public:
  static constexpr std::uint32_t kClipBufferSize = kClipCapacity;  // 300 s
  static constexpr std::uint32_t kBytesPerSecond = kSystemBytesPerSecond;

  // Takes the sound backend (null: ChooseAudioBackend()) and the MP3 codec it keeps for its
  // whole life (null: one found the usual way, which shows "音频解码器未找到！" when there is
  // none). With capture enabled it opens the default capture device now ("录音设备初始化失败！"
  // when there is none; recording is then unavailable). Starts the three workers.
  explicit TSound(std::unique_ptr<TAudioBackend> backend = nullptr, bool enableCapture = true,
                  std::unique_ptr<audiocompress> codec = nullptr);
  ~TSound();
  TSound(const TSound&) = delete;
  TSound& operator=(const TSound&) = delete;

  std::string_view BackendName() const { return m_backend->Name(); }

  // --- recording ---
  // Closes playback and any recording, empties the clip buffer and starts looping capture.
  // False (after a message) when there is no capture device or the buffer cannot be set up.
  bool StartRecording();
  // Stops capture and drains what is left into the clip buffer. False without a capture buffer
  // or when stopping or the last drain fails.
  bool StopRecording();
  bool IsRecording() const { return m_recording.load(); }
  // A copy of the clip buffer's first ClipLength() bytes.
  bool GetRecordedData(std::vector<std::uint8_t>& data);
  // Bytes in the clip buffer: recorded so far.
  std::uint32_t ClipLength() const { return m_clipLength.load(); }
  // The last second of the clip buffer for the live waveform: the samples from ClipLength() less
  // 44,100 bytes (at least 0) to ClipLength(), at most 22,050 of them, into samples; returns how
  // many were copied. Callable while recording.
  std::size_t CopyLastSecond(std::span<std::int16_t> samples);

  // --- MP3 clips ---
  // Decodes MP3 frames into the clip buffer (stopping a recording first). Returns the decoded
  // length, 0 for no input, or -1 when the decoder cannot be opened (after the codec's message)
  // or the frames do not decode (the clip buffer is then empty).
  int LoadMp3Clip(std::span<const std::uint8_t> mp3);
  // The clip buffer's first ClipLength() bytes; valid until the next recording or decode.
  std::span<const std::uint8_t> ClipData() const { return {m_clip.data(), ClipLength()}; }
  // Whether the engine's codec came up; the desktop program offers the codec installer if not.
  bool IsCodecReady() const { return m_codec->IsInitialised(); }

  // --- playback ---
  // Closes playback and recording, then keeps a copy of data as the data to play, read from 0.
  void SetPlayData(std::span<const std::uint8_t> data);
  // Closes playback and recording and empties the data to play, freeing its memory.
  void ClearPlayData();
  // Opens the output device and the ring, primes the ring from the read position; does not
  // start playing. onEnd is called at each end of the data (see PlayEndCallback).
  int OpenPlayback(PlayEndCallback onEnd);
  // Starts the ring, looping; 0 when it plays (or already did).
  int Play();
  // Stops the ring; positions are kept.
  int Pause();
  // Moves playback to a time in seconds (truncated to a whole sample; negative is 0) and primes
  // the ring from there; keeps playing if it was.
  int Seek(double seconds);
  // Stops and releases ring and output device.
  int ClosePlayback();
  bool IsPlaying() const { return m_playing.load(); }
  bool IsOpened() const { return m_ring != nullptr; }
  // Seconds played, at most the duration.
  double GetPosition() const;
  // Seconds of data to play.
  double GetDuration() const;
  // Attenuation in hundredths of a decibel (0 full volume, negative quieter); applied to the
  // ring if one exists, and remembered for the next.
  void SetVolume(std::int32_t hundredthsOfDb);
  std::int32_t Volume() const { return m_volume; }

 private:
  // The failure text, or empty.
  std::string_view SetUpCapture();
  bool Drain();
  bool FillStep(bool wholeRing);
  void CloseRing();
  void CaptureWorker();
  void PositionWorker();
  void RefillWorker();

  static constexpr DeviceFormat_Struct kFormat{1, 22050, 16};

  std::unique_ptr<TAudioBackend> m_backend;
  std::unique_ptr<audiocompress> m_codec;
  TBusyLock m_busy;
  // Declared before the buffers whose notifications point at them.
  TAudioEvent m_captureEvent;
  TAudioEvent m_positionEvent;
  TAudioEvent m_refillEvent;
  std::int32_t m_volume = 0;

  // Recording. The capture buffer, the read offset and the clip buffer's bytes are touched only
  // under the busy lock.
  std::unique_ptr<TCaptureDevice> m_captureDevice;
  std::unique_ptr<TCaptureBuffer> m_captureBuffer;
  std::atomic<bool> m_recording{false};
  std::uint32_t m_captureNotifySize = 0;
  std::uint32_t m_nextRead = 0;
  bool m_drainFailed = false;
  std::vector<std::uint8_t> m_clip;
  std::atomic<std::uint32_t> m_clipLength{0};

  // Playback. The ring pointer changes only with both the busy lock and the fill mutex held, so
  // a worker holding either one sees a stable ring.
  //
  // The fill step runs on the refill worker and inside Seek and OpenPlayback. It is not under
  // the busy lock; the fill mutex keeps two fills from interleaving on the ring, the data to
  // play and the read and write positions. The refill also skips a half the play cursor is in,
  // so a refill event left over from before a Seek cannot overwrite sound not yet played.
  std::mutex m_fillMutex;
  std::vector<std::uint8_t> m_playData;
  std::atomic<std::int64_t> m_readPosition{0};
  std::uint32_t m_writePosition = 0;
  std::unique_ptr<TOutputDevice> m_output;
  std::unique_ptr<TPlayRing> m_ring;
  std::uint32_t m_ringSize = 0;
  std::atomic<bool> m_playing{false};
  // Under the busy lock; the total is also read unlocked by GetPosition.
  std::uint32_t m_lastCursor = 0;
  std::atomic<std::int64_t> m_totalPlayed{0};
  PlayEndCallback m_onEnd;

  std::thread m_captureThread;
  std::thread m_positionThread;
  std::thread m_refillThread;
};

}  // namespace vqtts
