// The timed listening script beside an export, and the durations before one: times checked
// against the samples of the exported WAV (clips found by their samples, pauses by their
// length), with real speech (espeak-ng on the null device); the files read back by ffprobe.

#include "audio/timed_script.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "Common/text_codec.h"
#include "audio/audio_compress.h"
#include "audio/audio_export.h"
#include "audio/device_null.h"
#include "audio/export_duration.h"
#include "audio/speech_device.h"
#include "audio/tests/sound_test_support.h"
#include "audio/wav_file.h"
#include "speech/speech_state.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

std::u16string AudioIcon(int id) {
  const std::string digits = std::to_string(id);
  const std::u16string n(digits.begin(), digits.end());
  return u"<img src=\"/d/SysRes/audio.gif\" name=\"audioimg_" + n + u"\">";
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

// Where needle's samples start in haystack's at or after from (a sample index), or npos.
std::size_t FindSamples(const std::vector<std::uint8_t>& haystack,
                        const std::vector<std::uint8_t>& needle, std::size_t from = 0) {
  for (auto at = haystack.begin() + static_cast<long>(2 * from);;) {
    at = std::search(at, haystack.end(), needle.begin(), needle.end());
    if (at == haystack.end()) return std::string::npos;
    const auto offset = static_cast<std::size_t>(at - haystack.begin());
    if (offset % 2 == 0) return offset / 2;
    ++at;
  }
}

struct Expected {
  std::uint64_t Start, End;
  std::string Text;
};

std::uint64_t Rounded(std::uint64_t samples, std::uint64_t per) {
  return (samples * per + 11025) / 22050;
}

// (start, end, text) of every cue of an SRT or WebVTT file, times in milliseconds.
struct Cue {
  std::uint64_t StartMs, EndMs;
  std::string Text;
};

std::uint64_t Ms(const std::smatch& m, int first) {
  return ((std::stoull(m[first]) * 60 + std::stoull(m[first + 1])) * 60 +
          std::stoull(m[first + 2])) *
             1000 +
         std::stoull(m[first + 3]);
}

std::vector<Cue> ReadCues(const std::string& text) {
  static const std::regex timing(
      R"((\d\d):(\d\d):(\d\d)[,.](\d\d\d) --> (\d\d):(\d\d):(\d\d)[,.](\d\d\d)\n([^\n]*)\n)");
  std::vector<Cue> cues;
  for (std::sregex_iterator it(text.begin(), text.end(), timing), end; it != end; ++it) {
    cues.push_back({Ms(*it, 1), Ms(*it, 5), (*it)[9]});
  }
  return cues;
}

class TimedScript : public ::testing::Test {
 protected:
  void SetUp() override {
    NullAudioOptions_Struct options;
    options.Speed = 50;
    backend = std::make_unique<TNullAudioBackend>(std::move(options));
    speech = std::make_unique<TSpeechState>(
        prompter, [this] { return std::make_unique<TSpeechRingDevice>(backend->OpenOutput()); },
        program.Path(), data.Path());
    speech->InitSpeech();
    ASSERT_FALSE(speech->CheckSpeechReady());
    codecs = test::BuiltCodec();
  }

  void AddClip(int id, std::string_view encodeName, std::vector<std::uint8_t> bytes) {
    auto clip = std::make_unique<ResLink_Struct>();
    clip->EncodeName = encodeName;
    clip->Data = std::move(bytes);
    ASSERT_TRUE(resources.PutResource(std::move(clip), id));
  }

  AudioExportResult Export(std::u16string_view html, const std::string& path,
                           TimedScriptFormat format) {
    AudioExportRequest_Struct request;
    request.Html = html;
    request.Resources = &resources;
    request.OutputPath = path;
    request.Codecs = &codecs;
    request.TimedScript = format;
    return ExportAudio(*speech, request);
  }

  DurationResult Measure(std::u16string_view html, _ExportDuration_Struct& duration) {
    DurationRequest_Struct request;
    request.Html = html;
    request.Resources = &resources;
    request.Codecs = &codecs;
    return MeasureExport(*speech, request, duration);
  }

  // Speech, a clip with its transcript, a pause, a repeat of an MP3 clip with a spoken prompt,
  // speech: the cues expected in the exported WAV at path, found by the clips' samples.
  std::u16string Script() {
    AddClip(1, "WAV22K1C16B", test::PatternPcm(2 * 22050, 5));
    AddClip(2, "MP322K1C16B", test::EncodeMp3(test::TonePcm(44100)));
    return u"<p>Good morning, class.</p>" + Mark(u"原声" + AudioIcon(1)) + u"Hello &amp; welcome." +
           Mark(u"/原声") + Mark(u"停顿:1秒") + Mark(u"重复:1 提示=Once again.") +
           Mark(u"原声" + AudioIcon(2)) + u"Listen." + Mark(u"/原声") + Mark(u"/重复") +
           Mark(u"试题") + u"1. What?" + Mark(u"/试题") + Mark(u"美女") + u"The end." +
           Mark(u"/美女");
  }

  std::vector<Expected> ExpectedCues(const std::vector<std::uint8_t>& wav) {
    std::vector<std::uint8_t> tone(Mp3DecodeBufferSize(resources.FindResource(2)->Data.size()));
    audiocompress codec(codecs);
    EXPECT_EQ(codec.OpenDecoder(), 0);
    tone.resize(static_cast<std::size_t>(codec.Decode(resources.FindResource(2)->Data, tone)));
    const std::vector<std::uint8_t>& clip = resources.FindResource(1)->Data;
    const std::size_t clipAt = FindSamples(wav, clip);
    const std::size_t clipEnd = clipAt + clip.size() / 2;
    const std::size_t toneAt = FindSamples(wav, tone);
    const std::size_t toneEnd = toneAt + tone.size() / 2;
    const std::size_t toneAgain = FindSamples(wav, tone, toneEnd);
    const std::size_t toneAgainEnd = toneAgain + tone.size() / 2;
    const std::size_t total = wav.size() / 2;
    EXPECT_NE(clipAt, std::string::npos);
    EXPECT_NE(toneAgain, std::string::npos);
    // The pause sits between the clip and the tone, a second long to the sample.
    EXPECT_EQ(toneAt, clipEnd + 22050);
    return {{0, clipAt, "Good morning, class."},
            {clipAt, clipEnd, "Hello & welcome."},
            {toneAt, toneEnd, "Listen."},
            {toneEnd, toneAgain, "Once again."},
            {toneAgain, toneAgainEnd, "Listen."},
            {toneAgainEnd, total - kExportTailBytes / 2, "The end."}};
  }

  test::TTempFolder program;
  test::TTempFolder data;
  test::TTempFolder out;
  TReporterSpeechPrompter prompter;
  test::TKeptMessages messages;
  std::unique_ptr<TNullAudioBackend> backend;
  std::unique_ptr<TSpeechState> speech;
  CodecLocations_Struct codecs;
  TVQTTSRes resources{"document pass", "stream pass"};
};

std::vector<std::uint8_t> WavSamples(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < kWavHeaderSize) return {};
  return {bytes.begin() + kWavHeaderSize, bytes.end()};
}

TEST_F(TimedScript, SrtAndWebVttTimesAreTheWavsSamplesToTheMillisecond) {
  const std::u16string html = Script();
  for (const TimedScriptFormat format : {TimedScriptFormat::Srt, TimedScriptFormat::WebVtt}) {
    const std::string path = out.Path("test.wav");
    ASSERT_EQ(Export(html, path, format), AudioExportResult::Exported);
    const std::vector<std::uint8_t> wav = WavSamples(path);
    const std::vector<Expected> expected = ExpectedCues(wav);
    const std::string text = ReadFile(TimedScriptPath(path, format));
    if (format == TimedScriptFormat::WebVtt) {
      EXPECT_TRUE(text.starts_with("WEBVTT\n\n"));
      EXPECT_NE(text.find("Hello &amp; welcome."), std::string::npos);
    } else {
      EXPECT_TRUE(text.starts_with("1\n00:00:00,000 --> "));
    }
    const std::vector<Cue> cues = ReadCues(text);
    ASSERT_EQ(cues.size(), expected.size()) << text;
    for (std::size_t i = 0; i < cues.size(); ++i) {
      EXPECT_EQ(cues[i].StartMs, Rounded(expected[i].Start, 1000)) << i << text;
      EXPECT_EQ(cues[i].EndMs, Rounded(expected[i].End, 1000)) << i << text;
      if (format == TimedScriptFormat::Srt) {
        EXPECT_EQ(cues[i].Text, expected[i].Text) << i;
      }
    }
  }
  EXPECT_EQ(messages.Texts().back(), "导出成功！");
}

TEST_F(TimedScript, LrcTimesAreTheWavsSamplesToTheHundredth) {
  const std::string path = out.Path("test.mp3.wav");
  ASSERT_EQ(Export(Script(), path, TimedScriptFormat::Lrc), AudioExportResult::Exported);
  const std::vector<Expected> expected = ExpectedCues(WavSamples(path));
  const std::string text = ReadFile(out.Path("test.mp3.lrc"));
  static const std::regex line(R"(\[(\d+):(\d\d)\.(\d\d)\]([^\n]*)\n)");
  std::vector<std::pair<std::uint64_t, std::string>> lines;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    lines.emplace_back(
        (std::stoull((*it)[1]) * 60 + std::stoull((*it)[2])) * 100 + std::stoull((*it)[3]),
        (*it)[4]);
  }
  // Each passage at its start; an empty line where a silence follows it (the pause, the end).
  std::vector<std::pair<std::uint64_t, std::string>> wanted;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    wanted.emplace_back(Rounded(expected[i].Start, 100), expected[i].Text);
    if (i == 1 || i + 1 == expected.size()) wanted.emplace_back(Rounded(expected[i].End, 100), "");
  }
  EXPECT_EQ(lines, wanted) << text;
  EXPECT_TRUE(text.starts_with("[length: 00:")) << text;
}

// espeak-ng does not repeat itself to the sample within one process (its first passage after
// start differs by a few hundred samples, later ones by one or two), so here the export is
// compared within a few milliseconds a passage; the command line's test compares a duration
// and an export, each in a process of its own, to the sample.
TEST_F(TimedScript, TheDurationsSectionsBeginAtTheRecordingsSeamsAndAddUp) {
  const std::u16string html = u"<h2>Part One</h2><p>Good morning.</p>" + Mark(u"停顿:2秒") +
                              u"<h2>Part Two</h2><p>Listen carefully.</p>" + Mark(u"停顿:6秒") +
                              u"<p>Now the answers to the first questions.</p>" + Mark(u"试题") +
                              u"1. Why?" + Mark(u"/试题") +
                              u"<h3>Inside a passage</h3><p>Goodbye.</p>";
  // The engine's first passage in a process is the one that differs most.
  _ExportDuration_Struct duration;
  ASSERT_EQ(Measure(html, duration), DurationResult::Measured);
  duration = {};
  ASSERT_EQ(Measure(html, duration), DurationResult::Measured);
  const std::string path = out.Path("sections.wav");
  ASSERT_EQ(Export(html, path, TimedScriptFormat::Srt), AudioExportResult::Exported);
  const std::vector<std::uint8_t> wav = WavSamples(path);
  const auto near = [](std::uint64_t a, std::uint64_t b) {
    return (a > b ? a - b : b - a) <= 3 * 22050 / 100;  // 30 ms
  };
  EXPECT_PRED2(near, duration.TotalSamples, wav.size() / 2);

  // Part One ends where the two seconds of silence end; the heading after a pause starts a
  // section, and so does the passage after the long pause; a heading and a question block in
  // the middle of a passage do not (no seam in the recording there).
  const std::vector<Cue> cues = ReadCues(ReadFile(out.Path("sections.srt")));
  ASSERT_EQ(cues.size(), 3u);
  ASSERT_EQ(duration.Sections.size(), 3u);
  EXPECT_EQ(duration.Sections[0].Title, "Part One");
  EXPECT_EQ(duration.Sections[1].Title, "Part Two");
  EXPECT_EQ(duration.Sections[2].Title, "Now the answers to the…");
  EXPECT_EQ(duration.Sections[0].Start, 0u);
  EXPECT_PRED2(near, duration.Sections[1].Start, cues[0].EndMs * 2205 / 100 + 2 * 22050);
  EXPECT_PRED2(near, duration.Sections[1].Start, cues[1].StartMs * 2205 / 100);
  EXPECT_PRED2(near, duration.Sections[2].Start, cues[2].StartMs * 2205 / 100);
  std::uint64_t sum = 0;
  for (const _ExportSection_Struct& section : duration.Sections) sum += section.Samples;
  EXPECT_EQ(sum, duration.TotalSamples);
  // Part Two's last six seconds are the long pause.
  const std::size_t pauseAt = 2 * (cues[2].StartMs * 2205 / 100 - 6 * 22050);
  EXPECT_TRUE(std::all_of(wav.begin() + static_cast<long>(pauseAt) + 100,
                          wav.begin() + static_cast<long>(pauseAt + 6 * 44100) - 100,
                          [](std::uint8_t b) { return b == 0; }));
}

// Players decode the bare MP3 frames late by the codec's delay; the script of an MP3 export
// follows them. Clips and pauses only, so that both renderings are the same to the sample.
TEST_F(TimedScript, AnMp3ExportsScriptIsLateByTheDecodersDelay) {
  AddClip(1, "WAV22K1C16B", test::PatternPcm(22050, 3));  // half a second
  const std::u16string html = Mark(u"停顿:0.5秒") + Mark(u"原声" + AudioIcon(1)) + u"One." +
                              Mark(u"/原声") + Mark(u"停顿:1秒") + Mark(u"原声" + AudioIcon(1)) +
                              u"Two." + Mark(u"/原声");
  ASSERT_EQ(Export(html, out.Path("clips.wav"), TimedScriptFormat::Srt),
            AudioExportResult::Exported);
  ASSERT_EQ(Export(html, out.Path("clips-mp3.mp3"), TimedScriptFormat::Srt),
            AudioExportResult::Exported);
  const std::vector<Cue> wav = ReadCues(ReadFile(out.Path("clips.srt")));
  ASSERT_EQ(wav.size(), 2u);
  EXPECT_EQ(wav[0].StartMs, Rounded(11025, 1000));
  EXPECT_EQ(wav[1].StartMs, Rounded(11025 + 11025 + 22050, 1000));
  const std::vector<Cue> mp3 = ReadCues(ReadFile(out.Path("clips-mp3.srt")));
  ASSERT_EQ(mp3.size(), 2u);
  EXPECT_EQ(mp3[0].StartMs, Rounded(11025 + kMp3DecodedDelaySamples, 1000));
  EXPECT_EQ(mp3[1].EndMs, Rounded(3 * 11025 + 22050 + kMp3DecodedDelaySamples, 1000));
}

TEST_F(TimedScript, FfprobeReadsEveryCueAtItsTime) {
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ffprobe is not installed (scripts/install-deps installs ffmpeg)";
  }
  const std::u16string html = Script();
  for (const TimedScriptFormat format :
       {TimedScriptFormat::Srt, TimedScriptFormat::WebVtt, TimedScriptFormat::Lrc}) {
    const std::string path = out.Path("probe.wav");
    ASSERT_EQ(Export(html, path, format), AudioExportResult::Exported);
    const std::vector<Expected> expected = ExpectedCues(WavSamples(path));
    const std::string script = TimedScriptPath(path, format);
    const std::string listing = out.Path("probe.txt");
    const std::string command = "ffprobe -v error -show_entries packet=pts_time -of csv=p=0 '" +
                                script + "' >'" + listing + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(listing);
    std::vector<double> starts;
    const std::string text = ReadFile(listing);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      starts.push_back(std::stod(text.substr(at, end - at)));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    // LRC's empty lines are packets too; the passages are the others, in order.
    const double unit = format == TimedScriptFormat::Lrc ? 100.0 : 1000.0;
    std::size_t next = 0;
    for (const double start : starts) {
      if (next < expected.size() &&
          static_cast<std::uint64_t>(start * unit + 0.5) ==
              Rounded(expected[next].Start, static_cast<std::uint64_t>(unit))) {
        ++next;
      }
    }
    EXPECT_EQ(next, expected.size()) << TimedScriptExtension(format) << "\n" << text;
  }
}

TEST(TimedScriptText, PassagesReadAsAListenerReadsThem) {
  struct Case {
    std::int32_t Kind;
    std::u16string Text;
    std::string Line;
  };
  const Case cases[] = {
      {kSpeechChunk, u"<voice required=\"Name=VW KATE\">Hello,\r\n  Tom.</voice>", "Hello, Tom."},
      {kSpeechChunk, u"Spell <spell>ABC</spell> &amp; go", "Spell ABC & go"},
      {kSpeechChunk, u"<voice>crossed <spell>tags</voice></spell>", "crossed tags"},
      {kSpeechChunk, u"你好，同学们。", "你好，同学们。"},
      {3, u"A transcript\nin two lines", "A transcript in two lines"},
      {kPauseChunk, u"", ""},
  };
  for (const Case& c : cases) {
    _PlayChunk_Struct chunk;
    chunk.Kind = c.Kind;
    chunk.Text = c.Text;
    EXPECT_EQ(ListenerText(chunk), c.Line) << c.Line;
  }
}

TEST(TimedScriptText, TimesPathsAndFormats) {
  EXPECT_EQ(CueTime(0, ','), "00:00:00,000");
  EXPECT_EQ(CueTime(22050 * 3661 + 11, '.'), "01:01:01.000");  // 0.499 ms rounds down
  EXPECT_EQ(CueTime(22050 * 3661 + 12, '.'), "01:01:01.001");  // 0.544 ms rounds up
  EXPECT_EQ(LrcTime(22050 * 125 + 110), "[02:05.00]");
  EXPECT_EQ(LrcTime(22050 * 125 + 111), "[02:05.01]");
  EXPECT_EQ(LrcTime(22050 * 6000), "[100:00.00]");
  EXPECT_EQ(TimedScriptPath("/a/test.wav", TimedScriptFormat::Srt), "/a/test.srt");
  EXPECT_EQ(TimedScriptPath("/a.b/test", TimedScriptFormat::WebVtt), "/a.b/test.vtt");
  EXPECT_EQ(TimedScriptPath("/a/.hidden", TimedScriptFormat::Lrc), "/a/.hidden.lrc");
  EXPECT_EQ(ParseTimedScriptFormat("SRT"), TimedScriptFormat::Srt);
  EXPECT_EQ(ParseTimedScriptFormat("vtt"), TimedScriptFormat::WebVtt);
  EXPECT_FALSE(ParseTimedScriptFormat("ass"));
  // Text that would break a cue stays inside it.
  const std::vector<_TimedCue_Struct> cues{{0, 22050, "a --> b <i>"}};
  EXPECT_EQ(FormatTimedScript(TimedScriptFormat::Srt, cues, 22050),
            "1\n00:00:00,000 --> 00:00:01,000\na -> b <i>\n\n");
  EXPECT_EQ(FormatTimedScript(TimedScriptFormat::WebVtt, cues, 22050),
            "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\na --&gt; b &lt;i&gt;\n\n");
  EXPECT_EQ(DurationText(22050 * 3723 + 22049), "1:02:03.9");
  EXPECT_EQ(DurationText(22050 * 75), "01:15.0");
}

}  // namespace
}  // namespace vqtts
