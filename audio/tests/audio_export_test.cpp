// The audio export of a whole script, with real speech (espeak-ng through the frame's speech
// state on the null device) and the built MP3 driver.

#include "audio/audio_export.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "Common/text_codec.h"
#include "editor/html_text.h"
#include "audio/audio_compress.h"
#include "audio/export_length.h"
#include "audio/device_null.h"
#include "audio/speech_device.h"
#include "audio/tests/codec_fixture.h"
#include "audio/tests/sound_test_support.h"
#include "audio/wav_file.h"
#include "speech/speech_state.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

std::u16string Mark(std::u16string_view keyword) {
  // Builds a marker in the escaped form the script HTML carries: the keyword inside a span of
  // class LM, between &lt; and &gt;.
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

std::u16string Icon(std::u16string_view kind, int id) {
  // The img name ends in the resource id. That id ties the icon to the clip stored under it by
  // AddClip.
  const std::u16string n = Utf8ToWide(std::to_string(id));
  return u"<img src=\"/d/SysRes/" + std::u16string(kind) + u".gif\" name=\"" +
         std::u16string(kind) + u"img_" + n + u"\">";
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  // The result of ReadWholeFile is not checked, so a missing file reads as an empty string.
  ReadWholeFile(path, bytes);
  return bytes;
}

std::vector<std::uint8_t> WavData(const std::string& path) {
  const std::string bytes = ReadFile(path);
  // A file shorter than the WAV header gives no data at all.
  if (bytes.size() < kWavHeaderSize) return {};
  return {bytes.begin() + kWavHeaderSize, bytes.end()};
}

// Where needle starts in haystack at or after from, or npos.
std::size_t Find(const std::vector<std::uint8_t>& haystack, std::span<const std::uint8_t> needle,
                 std::size_t from = 0) {
  // An empty needle, or a start past the end, gives npos rather than a match at from.
  if (needle.empty() || from > haystack.size()) return std::string::npos;
  const auto at = std::search(haystack.begin() + static_cast<long>(from), haystack.end(),
                              needle.begin(), needle.end());
  return at == haystack.end() ? std::string::npos
                              : static_cast<std::size_t>(at - haystack.begin());
}

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Samples mpg123 decodes from an MP3 file, or -1.
long Mpg123Samples(const std::string& mp3, const std::string& wav) {
  const std::string command = "mpg123 -q -w '" + wav + "' '" + mp3 + "' >/dev/null 2>&1";
  // Any non-zero status from the command counts as a failed decode and gives -1.
  if (std::system(command.c_str()) != 0) return -1;
  const std::string bytes = ReadFile(wav);
  // mpg123 writes a 44-byte header.
  return bytes.size() < 44 ? -1 : static_cast<long>((bytes.size() - 44) / 2);
}

class AudioExport : public ::testing::Test {
 protected:
  void SetUp() override {
    NullAudioOptions_Struct options;
    // The null backend plays nowhere. Each time the speech state needs a device, the factory opens
    // a ring device over this backend's output.
    options.Speed = 50;
    backend = std::make_unique<TNullAudioBackend>(std::move(options));
    speech = std::make_unique<TSpeechState>(
        prompter,
        [this] { return std::make_unique<TSpeechRingDevice>(backend->OpenOutput()); },
        program.Path(), data.Path());
    speech->InitSpeech();
    // SetUp stops the test unless CheckSpeechReady returns false after InitSpeech.
    ASSERT_FALSE(speech->CheckSpeechReady());
    // The codec locations point at the built MP3 driver, so exports can encode and MP3 clips can
    // decode.
    codecs = test::BuiltCodec();
  }

  // A clip resource under its id.
  void AddClip(int id, std::string_view encodeName, std::vector<std::uint8_t> bytes) {
    auto clip = std::make_unique<ResLink_Struct>();
    clip->EncodeName = encodeName;
    clip->Data = std::move(bytes);
    // A clip that cannot be stored stops the test.
    ASSERT_TRUE(resources.PutResource(std::move(clip), id));
  }

  AudioExportResult Export(std::u16string_view html, const std::string& path,
                           bool whileRendering = true) {
    AudioExportRequest_Struct request;
    request.Html = html;
    request.Resources = &resources;
    request.OutputPath = path;
    request.Chunks = &chunks;
    request.Codecs = &codecs;
    request.EncodeWhileRendering = whileRendering;
    request.MaxHours = maxHours;
    // Every busy text is recorded, including the empty one an export ends with.
    request.ShowBusy = [this](std::string_view text) { busy.emplace_back(text); };
    request.Progress = [this](int percent) {
      percents.push_back(percent);
      // Returning false stops the export. With stopAt 2, the first call leaves one percent and
      // returns true. The second leaves two, and 2 < 2 is false.
      return stopAt < 0 || static_cast<int>(percents.size()) < stopAt;
    };
    // Records the path of each successful export only.
    request.Exported = [this](const std::string& written) { exported.push_back(written); };
    return ExportAudio(*speech, request);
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
  TPlayChunkList chunks;
  std::vector<std::string> busy;
  std::vector<int> percents;
  std::vector<std::string> exported;
  int stopAt = -1;  // the progress call (1-based) that answers stop
  double maxHours = 0;  // 0: the settings' limit
};

TEST_F(AudioExport, AScriptWithNothingToSayIsHalfASecondOfSilence) {
  for (const std::u16string& html :
       {std::u16string(), Mark(u"试题") + u"1. Why?" + Mark(u"/试题"), Mark(u"停顿:0秒")}) {
    const std::string path = out.Path("empty.wav");
    ASSERT_EQ(Export(html, path), AudioExportResult::Exported);
    const std::string bytes = ReadFile(path);
    // 22104 bytes is the WAV header plus the half-second silent tail, and the data must be all
    // zero.
    ASSERT_EQ(bytes.size(), 22104u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_TRUE(AllZero(WavData(path)));
  }
  EXPECT_EQ(messages.Texts().back(), "导出成功！");
  EXPECT_EQ(exported.back(), out.Path("empty.wav"));
  // The pause chunk of the last script was there and counted.
  EXPECT_EQ(chunks.Count(), 1);
  EXPECT_EQ(percents.back(), 100);
}

TEST_F(AudioExport, PausesAreWholeSamplesOfSilence) {
  struct Case {
    const char16_t* mark;
    std::size_t bytes;
  };
  const Case cases[] = {
      {u"停顿:1.25秒", 55124},  // 55125 bytes, rounded down to whole samples
      {u"停顿:1秒", 44100},
      {u"停顿:0.01秒", 440},    // 441 rounded down
      {u"停顿:0秒", 0},
  };
  for (const Case& c : cases) {
    const std::string path = out.Path("pause.wav");
    ASSERT_EQ(Export(Mark(c.mark), path), AudioExportResult::Exported);
    const std::vector<std::uint8_t> data = WavData(path);
    // The data holds the pause followed by the silent tail, so its size is the pause bytes plus
    // kExportTailBytes.
    EXPECT_EQ(data.size(), c.bytes + kExportTailBytes) << WideToUtf8(c.mark);
    EXPECT_TRUE(AllZero(data));
  }
}

TEST_F(AudioExport, ClipsAppearWholeAndInOrderBetweenTheSpeech) {
  // Each clip is distinct, so the search below can find it byte for byte in the rendering.
  const std::vector<std::uint8_t> music = test::PatternPcm(3 * 22050, 7);
  const std::vector<std::uint8_t> original = test::PatternPcm(2 * 22050 + 1, 9);  // odd: damaged
  const std::vector<std::uint8_t> mp3 = test::EncodeMp3(test::TonePcm(44100));
  ASSERT_FALSE(mp3.empty());
  AddClip(1, "WAV22K1C16B", music);
  // With an empty encode name, the clip's bytes go in as raw PCM.
  AddClip(2, "", original);
  // The encode name is in lower case here, and the decoded tone must still be found.
  AddClip(3, "mp322k1c16b", mp3);
  const std::u16string html = u"Listen to the music. " + Icon(u"music", 1) +
                              u"Now the speaker. " + Mark(u"原声" + Icon(u"audio", 2)) +
                              u"Good morning." + Mark(u"/原声") + u"And the tone." +
                              Mark(u"原声" + Icon(u"audio", 3)) + Mark(u"/原声") + u"The end.";
  const std::string path = out.Path("clips.WAV");
  ASSERT_EQ(Export(html, path), AudioExportResult::Exported);
  ASSERT_EQ(chunks.Count(), 7);
  const std::vector<std::uint8_t> data = WavData(path);

  // Decodes the MP3 clip with a separate codec, to learn the exact PCM the export must contain.
  std::vector<std::uint8_t> decoded(Mp3DecodeBufferSize(mp3.size()));
  {
    audiocompress codec(codecs);
    ASSERT_EQ(codec.OpenDecoder(), 0);
    const int made = codec.Decode(mp3, decoded);
    ASSERT_GT(made, 0);
    decoded.resize(static_cast<std::size_t>(made));
  }
  // The odd last byte of the damaged clip is left out of the search, because only whole samples
  // are written.
  const std::span<const std::uint8_t> originalWhole(original.data(), original.size() - 1);
  const std::size_t atMusic = Find(data, music);
  const std::size_t atOriginal = Find(data, originalWhole);
  const std::size_t atTone = Find(data, decoded);
  ASSERT_NE(atMusic, std::string::npos);
  ASSERT_NE(atOriginal, std::string::npos);
  ASSERT_NE(atTone, std::string::npos);
  // Speech before each clip, none overlapping: each starts after the previous one ends.
  EXPECT_GT(atMusic, 22050u);
  EXPECT_GT(atOriginal, atMusic + music.size() + 22050);
  EXPECT_GT(atTone, atOriginal + originalWhole.size() + 22050);
  // Each clip starts on an even offset, which is a sample boundary.
  EXPECT_EQ(atMusic % 2, 0u);
  EXPECT_EQ(atOriginal % 2, 0u);
  EXPECT_EQ(atTone % 2, 0u);
  // Speech after the last clip, then the half second of silence.
  EXPECT_GT(data.size(), atTone + decoded.size() + 22050 + kExportTailBytes);
  EXPECT_TRUE(AllZero(std::span(data).last(kExportTailBytes)));
  EXPECT_FALSE(AllZero(std::span(data).first(atMusic)));
}

TEST_F(AudioExport, ProgressComesPerChunkWithItsBusyText) {
  // Two texts and two pauses make four chunks. Each chunk reports 25 more percent, with its own
  // busy line.
  const std::u16string html = u"One." + Mark(u"停顿:0.1秒") + u"Two." + Mark(u"停顿:0.1秒");
  ASSERT_EQ(Export(html, out.Path("progress.wav")), AudioExportResult::Exported);
  EXPECT_EQ(percents, (std::vector<int>{25, 50, 75, 100}));
  EXPECT_EQ(busy, (std::vector<std::string>{"正在导出此过程可能花去几分钟，请稍候......",
                                            "语段导出进度：25%", "语段导出进度：50%",
                                            "语段导出进度：75%", "语段导出进度：100%", ""}));
  busy.clear();
  ASSERT_EQ(Export(html, out.Path("progress.mp3")), AudioExportResult::Exported);
  // The MP3 export has one more busy text than the WAV export. The compress text sits at index 5,
  // after the start text and the four percent lines and before the closing empty text.
  EXPECT_EQ(busy.size(), 7u);
  EXPECT_EQ(busy[5], "正在压缩成mp3文件，请稍候......");
  // As these two values show, the percent after chunk k of n is rounded: 1/3 gives 33.3, so 33,
  // and 2/3 gives 66.7, so 67.
  EXPECT_EQ(ExportChunkPercent(0, 3), 33);
  EXPECT_EQ(ExportChunkPercent(1, 3), 67);
  EXPECT_EQ(ExportProgressText(7), "语段导出进度：7%");
}

// Speech differs a little from one synthesis to the next in one process (the synthesiser keeps
// its pitch flutter going), so the exports compared byte for byte are made of clips and pauses.
TEST_F(AudioExport, Mp3IsTheWholeRenderingEncodedAndDecodesToItsLength) {
  AddClip(4, "WAV22K1C16B", test::TonePcm(3 * 22050));
  // The clips and pauses render to the same bytes every time, so two exports can be compared byte
  // for byte.
  AddClip(6, "MP322K1C16B", test::EncodeMp3(test::PatternPcm(2 * 44100, 3)));
  const std::u16string html = Mark(u"停顿:1.5秒") + Icon(u"music", 4) + Mark(u"停顿:0.75秒") +
                              Mark(u"原声" + Icon(u"audio", 6)) + u"Hello." + Mark(u"/原声");
  ASSERT_EQ(Export(html, out.Path("whole.wav")), AudioExportResult::Exported);
  const std::vector<std::uint8_t> pcm = WavData(out.Path("whole.wav"));
  ASSERT_GT(pcm.size(), 5u * 44100);
  std::vector<std::uint8_t> expected(pcm.size());
  {
    audiocompress codec(codecs);
    ASSERT_EQ(codec.OpenEncoder(), 0);
    // The reference is the WAV rendering encoded in one Encode call.
    const int made = codec.Encode(pcm, expected);
    ASSERT_GT(made, 0);
    expected.resize(static_cast<std::size_t>(made));
  }
  for (const bool whileRendering : {true, false}) {
    // "after" has no extension, and the extension test shows that such a name is exported as MP3.
    const std::string path = out.Path(whileRendering ? "piped.mp3" : "after");
    ASSERT_EQ(Export(html, path, whileRendering), AudioExportResult::Exported);
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), expected.size()) << whileRendering;
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), expected.size()), 0) << whileRendering;
    // mpg123 gives the rendering back, late by the codec's delay, within a frame.
    const long samples = Mpg123Samples(path, out.Path("decoded.wav"));
    const long rendered = static_cast<long>(pcm.size() / 2);
    // The same delay and frame size as in the codec's own round-trip test.
    constexpr long kCodecDelay = 1105;
    constexpr long kFrame = 576;
    EXPECT_GE(samples, rendered + kCodecDelay - kFrame) << samples << " against " << rendered;
    EXPECT_LE(samples, rendered + kCodecDelay + kFrame) << samples << " against " << rendered;
  }
}

// Whatever the speech, the encoder fed while rendering gives the bytes of the whole rendering
// encoded at once.
TEST_F(AudioExport, TheEncoderFedWhileRenderingGivesTheWholeBuffersBytes) {
  // Passes each piece to both sinks and returns the smaller count, so a short write by either one
  // shows as short.
  class TTee final : public TExportSink {
   public:
    TTee(TExportSink& a, TExportSink& b) : m_a(a), m_b(b) {}
    std::size_t Write(std::span<const std::uint8_t> pcm) override {
      return std::min(m_a.Write(pcm), m_b.Write(pcm));
    }

   private:
    TExportSink& m_a;
    TExportSink& m_b;
  };
  AddClip(4, "WAV22K1C16B", test::TonePcm(22050));
  const std::u16string html = u"The first part of the test. " + Mark(u"停顿:1.5秒") +
                              Icon(u"music", 4) + u"Question one. What does the man want?" +
                              Mark(u"停顿:2秒") + u"Question two.";
  audiocompress codec(codecs);
  ASSERT_EQ(codec.OpenEncoder(), 0);
  TMemoryStream frames;
  TExportBuffer buffer;
  // cancelled starts true, so the test can see RenderChunks set it back to false.
  bool cancelled = true;
  {
    TMp3ExportEncoder encoder(codec, frames);
    ASSERT_TRUE(encoder.Start());
    TTee tee(buffer, encoder);
    TSpeechVoices voices(*speech);
    ExportSources_Struct sources{speech.get(), &resources, &voices, &codecs, UINT64_MAX, {}, {}};
    ASSERT_TRUE(RenderChunks(sources, html, chunks, tee, {}, cancelled));
    EXPECT_FALSE(cancelled);
    // Finish is called after all chunks are rendered and must report that it encoded.
    EXPECT_EQ(encoder.Finish(), TMp3ExportEncoder::Outcome::Encoded);
    EXPECT_FALSE(encoder.Failed());
  }
  EXPECT_EQ(chunks.Count(), 6);
  std::vector<std::uint8_t> expected(buffer.Data().size());
  const int made = codec.Encode(buffer.Data(), expected);
  ASSERT_GT(made, 0);
  expected.resize(static_cast<std::size_t>(made));
  // The frames written while rendering must equal the buffered rendering encoded at once.
  EXPECT_TRUE(frames.Data() == expected) << frames.Data().size() << " against " << expected.size();
}

TEST_F(AudioExport, TheExtensionDecidesTheFormatWhateverItsCase) {
  struct Case {
    const char* name;
    bool wav;
  };
  // Only a final ".wav", in any case, gives a WAV file. No extension, another extension, "wav" on
  // its own and ".wav.mp3" all give MP3.
  const Case cases[] = {{"a.wav", true},  {"b.WAV", true},  {"c.Wav", true}, {"d.mp3", false},
                        {"e.MP3", false}, {"f", false},     {"g.wave", false}, {"wav", false},
                        {"h.wav.mp3", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsWavExportName(c.name), c.wav) << c.name;
    ASSERT_EQ(Export(u"", out.Path(c.name)), AudioExportResult::Exported) << c.name;
    const std::string bytes = ReadFile(out.Path(c.name));
    ASSERT_GE(bytes.size(), 4u) << c.name;
    if (c.wav) {
      EXPECT_EQ(bytes.substr(0, 4), "RIFF") << c.name;
    } else {
      // Bare MPEG-2 Layer III frames: a frame sync, no tag.
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF) << c.name;
      // The mask 0xF6 keeps the sync bits and the layer bits and ignores the version bit and the
      // CRC bit. 0xF2 is full sync with layer III.
      EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xF6, 0xF2) << c.name;
    }
  }
}

// Every failure tells its messages, and an existing file is left exactly as it was.
TEST_F(AudioExport, FailuresTellTheirMessagesAndKeepTheOldFile) {
  const std::string old = "the previous export";
  AddClip(5, "MP322K1C16B", std::vector<std::uint8_t>(3000, 0x5A));  // frames that do not decode
  const std::u16string badClip = u"Hello." + Icon(u"music", 5);
  // Locations where no codec driver is found.
  const CodecLocations_Struct none = test::NoCodec();

  struct Case {
    const char* name;
    std::u16string html;
    std::string file;
    const CodecLocations_Struct* codecs;
    AudioExportResult result;
    std::vector<std::string> texts;
  };
  // Two turns nested (as old M/W recognition wrote them): the engine refuses the passage.
  const std::u16string nested = u"Good morning." + Mark(u"停顿:0.1秒") + Mark(u"男") +
                                u"Do you want some tea? " + Mark(u"女") +
                                u"Yes, please, with milk and sugar." + Mark(u"/男") + Mark(u"/女");
  // The message quotes the refused passage, cut short with an ellipsis.
  const std::string refused =
      "存在语音库损坏或错误标记（标记不允许嵌套）!\n语段：“Do you want some tea? Yes, please, "
      "with…”";
  const std::vector<Case> cases = {
      {"a passage the engine refuses", nested, "nested.wav", &codecs,
       AudioExportResult::RenderFailed, {refused, "音频导出失败！"}},
      {"a passage the engine refuses, MP3", nested, "nested.mp3", &codecs,
       AudioExportResult::RenderFailed, {refused, "音频导出失败！"}},
      {"MP3 clip that does not decode", badClip, "bad.wav", &codecs,
       AudioExportResult::RenderFailed, {"音频解码出错！", "音频导出失败！"}},
      {"MP3 clip without a codec", badClip, "nocodec.wav", &none, AudioExportResult::RenderFailed,
       {"音频解码器未找到！", "音频设备尚为初始化！", "解码器初始化失败！", "音频导出失败！"}},
      {"MP3 output without a codec", u"Hello.", "nocodec.mp3", &none,
       AudioExportResult::EncoderFailed,
       {"音频解码器未找到！", "音频设备尚为初始化！", "解码器失败！"}},
  };
  for (const Case& c : cases) {
    const std::string path = out.Path(c.file);
    ASSERT_TRUE(WriteWholeFile(old, path));
    // Each case sets its own codec locations. The built ones are put back after the case, so later
    // cases can encode again.
    codecs = *c.codecs;
    const std::size_t before = messages.Texts().size();
    EXPECT_EQ(Export(c.html, path), c.result) << c.name;
    const std::vector<std::string> texts = messages.Texts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()),
              c.texts)
        << c.name;
    // The target file keeps its old content whatever the failure.
    EXPECT_EQ(ReadFile(path), old) << c.name;
    codecs = test::BuiltCodec();
  }
  // No case reports a finished export.
  EXPECT_TRUE(exported.empty());
  // The log says why, naming the passage too.
  EXPECT_NE(ReadFile(speech->ErrLogPath())
                .find("Speak refused: SAPI XML refused at character 66: unknown element <女> in "
                      "\"Do you want some tea? Yes, please, with…\""),
            std::string::npos)
      << ReadFile(speech->ErrLogPath());
  // No file of ours is left beside the targets.
  std::vector<std::string> left;
  // No working file with "saving" in its name is left beside the targets.
  FindFiles(out.Path("*saving*"), left, false);
  EXPECT_TRUE(left.empty());
}

TEST_F(AudioExport, ATargetThatCannotBeWrittenIsToldBeforeRendering) {
  // Something there that takes no writing: the file is busy.
  ASSERT_TRUE(ForceFolders(out.Path("folder.wav")));
  // The target path is an existing folder, which cannot be opened for writing.
  EXPECT_EQ(Export(u"Hello.", out.Path("folder.wav")), AudioExportResult::FileBusy);
  EXPECT_EQ(messages.Texts().back(), "导出文件是否正被其它程序所占用?");
  // A folder that does not exist takes no new file.
  EXPECT_EQ(Export(u"Hello.", out.Path("missing/x.wav")), AudioExportResult::WriteFailed);
  EXPECT_EQ(messages.Texts().back(), "导出失败，文件是否打开或只读？");
  EXPECT_EQ(Export(u"Hello.", out.Path("missing/x.mp3")), AudioExportResult::WriteFailed);
  EXPECT_EQ(messages.Texts().back(), "MP3导出失败，文件是否打开或只读？");
  EXPECT_TRUE(percents.empty());  // nothing was rendered
}

TEST_F(AudioExport, StoppingFromTheProgressWritesNothingAndSaysNothing) {
  const std::u16string html = u"One." + Mark(u"停顿:0.1秒") + u"Two." + Mark(u"停顿:0.1秒");
  for (const char* name : {"stop.wav", "stop.mp3"}) {
    ASSERT_TRUE(WriteWholeFile("kept", out.Path(name)));
    percents.clear();
    // The second progress call answers stop, so exactly two percents are recorded.
    stopAt = 2;
    const std::size_t before = messages.Texts().size();
    EXPECT_EQ(Export(html, out.Path(name)), AudioExportResult::Cancelled) << name;
    EXPECT_EQ(percents.size(), 2u) << name;
    // Stopping shows no message, keeps the old file, and still clears the busy text.
    EXPECT_EQ(messages.Texts().size(), before) << name;
    EXPECT_EQ(ReadFile(out.Path(name)), "kept") << name;
    EXPECT_EQ(busy.back(), "");
  }
}

// The length is known before anything is rendered; beyond the limit nothing is written.
TEST_F(AudioExport, ExportsBeyondTheLimitAreRefusedBeforeWriting) {
  const std::u16string bomb =
      Mark(u"重复:2147483647 提示=\"\"") + Mark(u"停顿:60秒") + Mark(u"/重复");
  std::u16string speech;  // about ten seconds of speech, no pause
  for (int i = 0; i < 6; ++i) speech += u"This sentence is read aloud slowly and clearly. ";
  struct Case {
    const char* name;
    std::u16string html;
    const char* file;
    double maxHours;
    AudioExportResult result;
    const char* text;  // in the last message
    bool rendered;     // chunks were rendered before the limit was found
  };
  // 2.0 / 3600 hours is two seconds, printed as 0.000555556. The 100000 s pause is about 27.8 h:
  // under the 30 h limit, yet beyond what WAV holds.
  const Case cases[] = {
      {"repeated pauses, WAV", bomb, "bomb.wav", 0, AudioExportResult::TooLong,
       "超过了 12 小时的上限", false},
      {"repeated pauses, MP3", bomb, "bomb.mp3", 0, AudioExportResult::TooLong,
       "超过了 12 小时的上限", false},
      {"beyond what WAV holds", Mark(u"停顿:100000秒"), "long.wav", 30, AudioExportResult::TooLong,
       "超出了 WAV 文件能容纳的长度", false},
      {"a clip beyond a small limit", Icon(u"audio", 4), "clip.wav", 2.0 / 3600,
       AudioExportResult::TooLong, "超过了 0.000555556 小时的上限", false},
      {"speech beyond a small limit", speech, "speech.wav", 2.0 / 3600, AudioExportResult::TooLong,
       "超过了 0.000555556 小时的上限", true},
      {"just within a small limit", Mark(u"停顿:1.4秒"), "within.wav", 2.0 / 3600,
       AudioExportResult::Exported, "导出成功！", true},
  };
  // Clip 4 is 3 s of raw PCM (3 × 44100 bytes), which is over the two-second limit before any
  // speech is rendered.
  AddClip(4, "", std::vector<std::uint8_t>(3 * 44100, 1));
  for (const Case& c : cases) {
    const std::string path = out.Path(c.file);
    ASSERT_TRUE(WriteWholeFile("old", path));
    maxHours = c.maxHours;
    percents.clear();
    EXPECT_EQ(Export(c.html, path), c.result) << c.name;
    ASSERT_FALSE(messages.Texts().empty());
    EXPECT_NE(messages.Texts().back().find(c.text), std::string::npos)
        << c.name << ": " << messages.Texts().back();
    // Speech length is known only once it has been rendered. That is why only the speech case and
    // the case within the limit report progress.
    EXPECT_EQ(!percents.empty(), c.rendered) << c.name;
    if (c.result != AudioExportResult::Exported) {
      EXPECT_EQ(ReadFile(path), "old") << c.name;
    }
  }
  std::vector<std::string> left;
  FindFiles(out.Path("*saving*"), left, false);
  EXPECT_TRUE(left.empty());
}

TEST_F(AudioExport, TheLengthWithoutSpeechCountsPausesClipsAndTheEnd) {
  AddClip(1, "", std::vector<std::uint8_t>(1001, 1));                  // odd: whole samples
  AddClip(2, "MP322K1C16B", std::vector<std::uint8_t>(8000, 0));       // two seconds at 32 kbit/s
  struct Case {
    std::u16string html;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {u"", 0},
      {u"Words only.", 0},
      {Mark(u"停顿:1.25秒"), 55124},
      {Icon(u"audio", 1), 1000},
      {Icon(u"music", 2), 88200},
      {Icon(u"audio", 9), 0},  // no such clip
      // The block and its three repeats.
      {Mark(u"重复:3 提示=\"\"") + Mark(u"停顿:1秒") + Mark(u"/重复"), 4 * 44100},
  };
  for (const Case& c : cases) {
    TPlayChunkList list;
    // The segmenter is told that every voice is present and which clip ids exist, so clip 9 counts
    // as absent.
    TSegmenter(list, AllVoicesPresent(), [this](std::int32_t id) { return resources.HasResource(id); })
        .Segment(c.html);
    // Speech is not counted, so "Words only." adds nothing. The tail is added to every case.
    EXPECT_EQ(ExportLengthBeforeSpeech(list, resources, kExportTailBytes),
              c.bytes + kExportTailBytes)
        << WideToUtf8(c.html);
  }
}

TEST(ExportLength, LimitsAndTheirMessages) {
  struct Case {
    bool wav;
    double hours;
    std::uint64_t maxBytes;
    bool wavFormat;
  };
  const Case cases[] = {
      {false, 12, 12ull * 3600 * 44100, false},
      {true, 12, 12ull * 3600 * 44100, false},
      {true, 30, kMaxWavDataLength, true},
      {false, 30, 30ull * 3600 * 44100, false},
      {false, 1e300, UINT64_MAX, false},
  };
  for (const Case& c : cases) {
    const ExportLimit_Struct limit = ExportLimit(c.wav, c.hours);
    EXPECT_EQ(limit.MaxBytes, c.maxBytes) << c.hours;
    EXPECT_EQ(limit.WavFormat, c.wavFormat) << c.hours;
  }
  // Lengths are told rounded up to the minute.
  EXPECT_EQ(ExportTooLongText(13ull * 3600 * 44100 + 44100, ExportLimit(false, 12)),
            "导出的音频至少长 13 小时 1 分，超过了 12 小时的上限，未导出。请检查脚本中停顿的时长和重复的次数。");
  EXPECT_EQ(ExportTooLongText(28ull * 3600 * 44100, ExportLimit(true, 30)),
            "导出的音频至少长 28 小时 0 分，超出了 WAV 文件能容纳的长度（约 27 小时 4 分），未导出。请导出为 "
            "MP3，或缩短脚本。");
}

// A small file system of its own that fills up (root only: it is mounted for the test).
class TFullDisk {
 public:
  explicit TFullDisk(const std::string& folder) : m_folder(folder) {
    ForceFolders(folder);
    // Only root mounts the 64 KB tmpfs. Otherwise Mounted is false and the test skips.
    m_mounted = ::geteuid() == 0 &&
                ::mount("none", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~TFullDisk() {
    // MNT_DETACH unmounts even while files are still open.
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return m_mounted; }

 private:
  std::string m_folder;
  bool m_mounted = false;
};

TEST_F(AudioExport, AFullDiskIsToldAsAFullDisk) {
  TFullDisk disk(out.Path("small"));
  if (!disk.Mounted()) GTEST_SKIP() << "a small file system needs root to mount";
  for (const char* name : {"full.wav", "full.mp3"}) {
    const std::string path = out.Path("small/") + name;
    ASSERT_TRUE(WriteWholeFile("old", path));
    // 60 s is 2.6 MB as WAV and 240 KB as MP3: neither fits in 64 KB.
    EXPECT_EQ(Export(Mark(u"停顿:60秒"), path), AudioExportResult::WriteFailed) << name;
    EXPECT_EQ(messages.Texts().back(), "磁盘空间已满，导出失败！请腾出空间后再导出。") << name;
    EXPECT_EQ(ReadFile(path), "old") << name;
    std::vector<std::string> left;
    FindFiles(out.Path("small/*saving*"), left, false);
    EXPECT_TRUE(left.empty()) << name;
  }
}

// A stream that takes a fixed number of bytes, like a disk that fills up.
class TFillingStream final : public TByteStream {
 public:
  explicit TFillingStream(std::size_t room) : m_room(room) {}
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  std::size_t Write(std::span<const std::uint8_t> from) override {
    // The room is counted against the highest byte written, whatever the position. With
    // kWavHeaderSize + 100 of room, after the header and 80 bytes, only 20 bytes remain.
    const std::size_t taken = std::min(from.size(), m_room - std::min(m_room, m_end));
    m_end = std::max(m_end, m_position + taken);
    m_position += taken;
    return taken;
  }
  bool Seek(std::int64_t offset) override {
    // Seeking always succeeds, even past the end.
    m_position = static_cast<std::size_t>(offset);
    return true;
  }
  std::int64_t Position() const override { return static_cast<std::int64_t>(m_position); }
  std::int64_t Size() const override { return static_cast<std::int64_t>(m_end); }
  // Truncating always fails.
  bool Truncate(std::int64_t) override { return false; }

 private:
  std::size_t m_room;
  std::size_t m_position = 0;
  std::size_t m_end = 0;
};

TEST(WavExportWriter, WritesWhatTheWholeBufferWriterWrites) {
  test::TTempFolder folder;
  std::vector<std::uint8_t> samples(10000);
  // Multiplying by 7 makes neighbouring bytes differ, so misplaced bytes show in the comparison.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(WriteWavFile(folder.Path("whole.wav"), samples, SystemPcmFormat()));

  TMemoryStream stream;
  TWavExportWriter writer(stream);
  ASSERT_TRUE(writer.Start());
  const std::span<const std::uint8_t> all(samples);
  // Pieces of 1, 4999 and 5000 bytes split a sample across the first two writes. The file must
  // still equal what WriteWavFile writes for the whole buffer.
  EXPECT_EQ(writer.Write(all.first(1)), 1u);
  EXPECT_EQ(writer.Write(all.subspan(1, 4999)), 4999u);
  EXPECT_EQ(writer.Write(all.subspan(5000)), 5000u);
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(stream.View(), ReadFile(folder.Path("whole.wav")));
}

TEST(WavExportWriter, AFullDiskStopsTheWritingAndIsNotHidden) {
  TFillingStream full(kWavHeaderSize + 100);
  TWavExportWriter writer(full);
  ASSERT_TRUE(writer.Start());
  const std::vector<std::uint8_t> piece(80, 1);
  EXPECT_EQ(writer.Write(piece), 80u);
  EXPECT_EQ(writer.Write(piece), 0u);  // only 20 bytes of room were left
  // Although the stream took 20 bytes, the writer reports 0 and marks itself failed.
  EXPECT_TRUE(writer.Failed());
  EXPECT_EQ(writer.Write(std::vector<std::uint8_t>(2, 0)), 0u);  // nothing after a failure
  // Finish reports the earlier failure.
  EXPECT_FALSE(writer.Finish());

  // Ten bytes cannot hold the WAV header, so Start fails.
  TFillingStream noHeader(10);
  TWavExportWriter early(noHeader);
  EXPECT_FALSE(early.Start());
}

TEST(AudioExportWithoutSpeech, SpeechThatIsNotReadyIsToldAndNothingIsWritten) {
  test::TTempFolder program, data, out;
  test::TKeptMessages messages;
  TReporterSpeechPrompter prompter;
  // The device factory returns no device, so the speech cannot start.
  TSpeechState speech(prompter, [] { return std::unique_ptr<TSpeechAudioDevice>(); },
                      program.Path(), data.Path());
  speech.InitSpeech();  // no sound device: error 1
  TVQTTSRes resources("document pass", "stream pass");
  AudioExportRequest_Struct request;
  request.Html = u"Hello.";
  request.Resources = &resources;
  request.OutputPath = out.Path("x.wav");
  EXPECT_EQ(ExportAudio(speech, request), AudioExportResult::SpeechUnavailable);
  // Only the sound device message is shown, and no file is created.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"声音输出设备初始化失败！"});
  EXPECT_FALSE(FileExists(out.Path("x.wav")));
}

}  // namespace
}  // namespace vqtts
