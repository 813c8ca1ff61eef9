/*
 * Runs the speech engine end to end through the test fixture. Each test picks a voice and renders
 * marked-up text into memory, or asks for phonemes, then checks the audio, the event stream or the
 * phoneme text. Render points the output at a memory stream and asks for all events. It speaks
 * asynchronously, waits, drains the events and reads the bytes back as 16-bit samples. The tests
 * therefore compare durations, pitch, loudness and word positions, not exact samples. Other tests
 * call Speak, Purge, SetInterest and the notify callback directly to check stream numbers and
 * event order. Voice, rate and volume set in a test carry over to that test's later renders.
 */
#include "speech/speech_engine.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "speech/tests/engine_test_util.h"

namespace vqtts {
namespace {

using test::Rendering;
using test::U16;
using test::Utf8;

// Opening voice tags that require a voice by name, some also by gender; Voiced wraps text in one
// of them.
constexpr const char* kPaul = "<voice required=\"Gender=male;Name=VW PAUL\">";
constexpr const char* kKate = "<voice required=\"Gender=female;Name=VW KATE\">";
constexpr const char* kLiang = "<voice required=\"Name=VW Liang\">";
constexpr const char* kLily = "<voice required=\"Gender=female;Name=VW LILY\">";

// Surrounds text with an opening tag and its close, e.g. kKate with "Hi" gives that voice tag,
// then Hi, then </voice>.
std::string Voiced(const char* open, std::string_view text) {
  return open + std::string(text) + "</voice>";
}

class SpeechEngine : public test::TEngineFixture {
 protected:
  // Makes the catalogue voice matching the description the engine's voice; Find's result is
  // dereferenced, so the description must name a voice the catalogue holds.
  void UseVoice(std::string_view description) {
    std::string error;
    ASSERT_TRUE(m_engine->SetVoice(*m_catalogue.Find(description), error)) << error;
  }

  // Lists the kinds of a rendering's events in the order the engine reported them.
  std::vector<SpeechEventKind> Kinds(const Rendering& rendering) {
    std::vector<SpeechEventKind> kinds;
    for (const SpeechEvent_Struct& event : rendering.events) kinds.push_back(event.Kind);
    return kinds;
  }
};

// A voice mark must override the current default voice, which is always of the other gender here.
// The marked text must differ from the unmarked text by more than 40 Hz in median pitch. It must
// land within 15 Hz of the same text spoken with the marked voice as the default.
TEST_F(SpeechEngine, EachVoiceMarkSpeaksWithItsVoice) {
  struct Case {
    const char* open;
    const char* token;
    const char* text;
    const char* otherDefault;  // a default voice of the other gender, which the mark must change
  } cases[] = {
      {kPaul, "VW PAUL", "Good morning, everyone. Please open your books.", "VW KATE"},
      {kKate, "VW KATE", "Good morning, everyone. Please open your books.", "VW PAUL"},
      {kLiang, "VW Liang", "同学们早上好。请打开课本。", "VW LILY"},
      {kLily, "VW LILY", "同学们早上好。请打开课本。", "VW Liang"},
  };
  for (const Case& c : cases) {
    // The order matters: the marked and unmarked renders share the other-gender default, and only
    // afterwards is the marked voice made the default to give the reference pitch.
    UseVoice(c.otherDefault);
    const double marked = Render(Voiced(c.open, c.text)).MedianPitch();
    const double unmarked = Render(c.text).MedianPitch();
    UseVoice(c.token);
    const double own = Render(c.text).MedianPitch();
    // Pitch is compared, not samples, because renders of the same text do not match sample for
    // sample.
    EXPECT_GT(std::abs(marked - unmarked), 40.0)
        << c.token << ": " << marked << " Hz against " << unmarked;
    EXPECT_NEAR(marked, own, 15.0) << c.token;
  }
}

// Checks the synthesiser voice names that Translate writes into its SSML. A matching mark selects
// that voice's variant. A mark whose gender matches no voice leaves the default unchanged. Mixed
// Chinese and Latin text is cut into runs that keep the mark's variant.
TEST_F(SpeechEngine, VoiceTagsChooseTheTokensVoices) {
  struct Case {
    const char* xml;
    std::vector<std::string> voices;  // the synthesiser voices used, in order
  } cases[] = {
      {"<voice required=\"Gender=female;Name=VW KATE\">Hi</voice>", {"en-us+f3"}},
      {"<voice required=\"Gender=male;Name=VW KATE\">Hi</voice>",
       {"en-us"}},  // no such voice: unchanged
      {"<voice required=\"Name=VW Liang\">你好 Tom</voice>", {"cmn-latn-pinyin+m3", "en-us+m3"}},
      {"<voice required=\"Gender=female;Name=VW LILY\">你好Tom!</voice>!",
       {"cmn-latn-pinyin+f2", "en-us+f2"}},
      {"Read 第三课 now.", {"en-us", "cmn-latn-pinyin", "en-us"}},
  };
  for (const Case& c : cases) {
    SsmlText_Struct ssml;
    std::string error;
    ASSERT_TRUE(m_engine->Translate(U16(c.xml), kSpeakIsXml, ssml, error)) << error;
    std::vector<std::string> voices;
    // Collects each voice element's name attribute in order; 13 is the length of the searched
    // prefix, so begin lands on the name's first character.
    for (std::size_t at = ssml.Ssml.find("<voice name=\""); at != std::string::npos;
         at = ssml.Ssml.find("<voice name=\"", at + 1)) {
      const std::size_t begin = at + 13;
      voices.push_back(ssml.Ssml.substr(begin, ssml.Ssml.find('"', begin) - begin));
    }
    EXPECT_EQ(voices, c.voices) << c.xml << " -> " << ssml.Ssml;
    // Whatever variants the runs use, BaseVoice must carry no '+' suffix.
    EXPECT_EQ(ssml.BaseVoice.find('+'), std::string::npos);
  }
}

// Spelled text must take at least 50 ms longer than the same word read normally, for capitals,
// lowercase and mixed case.
TEST_F(SpeechEngine, SpellingTakesLongerThanReading) {
  for (const char* word : {"ABC", "cat", "Tuesday"}) {
    const double spelled = Render(std::string("<spell>") + word + "</spell>").Seconds();
    const double read = Render(word).Seconds();
    EXPECT_GT(spelled, read + 0.05)
        << word << ": " << spelled << " s spelled, " << read << " s read";
  }
}

// Each word boundary must select one token of the input, in reading order. Chinese characters come
// one per event. Tokens marked with a context tag are one event each, and so are prices, times and
// phone numbers. Abbreviations keep their full stop, and a range such as 1-3 gives three events.
TEST_F(SpeechEngine, WordEventsCoverTheWordsInOrder) {
  struct Case {
    const char* voice;
    const char* xml;
    std::vector<std::string> words;
  } cases[] = {
      {"VW PAUL",
       "Hello big world, this is a test.",
       {"Hello", "big", "world", "this", "is", "a", "test"}},
      {"VW PAUL",
       "<voice required=\"Gender=female;Name=VW KATE\">Good <spell>ABC</spell> &amp; "
       "morning</voice>, "
       "<voice required=\"Name=VW Liang\">同学们</voice>!",
       {"Good", "ABC", "&amp;", "morning", "同", "学", "们"}},
      {"VW LILY",
       "我们今天说good morning，好吗？",
       {"我", "们", "今", "天", "说", "good", "morning", "好", "吗"}},
      {"VW PAUL",
       "On <context ID = \"date_mdy\">12/05/2024</context> at <context ID = "
       "\"time\">15:45</context>.",
       {"On", "12/05/2024", "at", "15:45"}},
      {"VW Liang",
       "会议在<context ID = \"date_ymd\">2024/12/05</context>开始，共10086人。",
       {"会", "议", "在", "2024/12/05", "开", "始", "共", "10086", "人"}},
      // Numbers, symbols and abbreviations read as words select what they stand for.
      {"VW PAUL",
       "Mr. Smith paid $7.99 at 11:00 in Room 302, pages 1-3.",
       {"Mr.", "Smith", "paid", "$7.99", "at", "11:00", "in", "Room", "302", "pages", "1", "-",
        "3"}},
      {"VW LILY",
       "票价¥12.50，电话13800138000。",
       {"票", "价", "¥12.50", "电", "话", "13800138000"}},
      {"VW PAUL",
       "I want a <partofsp part=\"noun\">record</partofsp>, to <partofsp "
       "part=\"verb\">record</partofsp> it.",
       {"I", "want", "a", "record", "to", "record", "it"}},
  };
  for (const Case& c : cases) {
    UseVoice(c.voice);
    const Rendering rendering = Render(c.xml);
    // Words cuts InputPos and InputLength from the UTF-16 form of the whole marked-up input, so
    // positions count UTF-16 units with the tags included.
    EXPECT_EQ(rendering.Words(U16(c.xml)), c.words) << c.xml;
    // Positions and audio offsets both move forward.
    std::int32_t lastPos = -1;
    std::int64_t lastOffset = -1;
    for (const SpeechEvent_Struct& event : rendering.events) {
      if (event.Kind != SpeechEventKind::WordBoundary) continue;
      // Positions must rise strictly, so no two events select the same token, while equal audio
      // offsets are allowed.
      EXPECT_GT(event.InputPos, lastPos) << c.xml;
      EXPECT_GE(event.AudioOffset, lastOffset) << c.xml;
      lastPos = event.InputPos;
      lastOffset = event.AudioOffset;
    }
    // AudioOffset counts bytes, two per 16-bit mono sample, so the last word may not start past
    // the end of the audio.
    EXPECT_LE(lastOffset, static_cast<std::int64_t>(rendering.samples.size() * 2)) << c.xml;
  }
}

// Each Speak the engine accepts must get the next stream number and exactly one start and one end
// event, in order, even for empty text. A refused Speak uses up no number.
TEST_F(SpeechEngine, EveryAcceptedSpeakEndsWithItsEndOfStream) {
  TMemoryStream stream;
  SpeechOutput_Struct output;
  output.Stream = &stream;
  std::string error;
  ASSERT_TRUE(m_engine->SetOutput(output, error));
  m_engine->SetInterest(SpeechEventBit(SpeechEventKind::StartInputStream) |
                        SpeechEventBit(SpeechEventKind::EndInputStream));
  std::vector<std::uint32_t> accepted;
  // The third text closes voice inside spell and is refused, so the accepted streams are 1, 2 and
  // 3, with the empty text as 2.
  for (const char* text : {"One.", "", "<spell>a</voice></spell>", "Three <spell>x</spell>."}) {
    std::uint32_t stream = 0;
    if (m_engine->Speak(U16(text), kSpeakAsync | kSpeakIsXml, &stream, error))
      accepted.push_back(stream);
  }
  ASSERT_EQ(accepted, (std::vector<std::uint32_t>{1, 2, 3}));  // the crossed tags were refused
  // Events are drained only after every stream has finished, so their full order can be compared
  // in one go.
  ASSERT_TRUE(m_engine->WaitUntilDone(30000));
  std::vector<std::pair<SpeechEventKind, std::uint32_t>> events;
  SpeechEvent_Struct event;
  while (m_engine->GetEvent(event)) events.emplace_back(event.Kind, event.StreamNumber);
  const auto start = SpeechEventKind::StartInputStream;
  const auto end = SpeechEventKind::EndInputStream;
  EXPECT_EQ(events, (std::vector<std::pair<SpeechEventKind, std::uint32_t>>{
                        {start, 1}, {end, 1}, {start, 2}, {end, 2}, {start, 3}, {end, 3}}));
  EXPECT_FALSE(m_engine->Status().Speaking);
  EXPECT_EQ(m_engine->Status().LastStreamQueued, 3u);
}

// Crossed tags and a non-ASCII tag name are refused at Speak and create no stream, so the
// plain-text Speak that follows is stream 1.
TEST_F(SpeechEngine, MalformedXmlIsRefusedAtSpeakTime) {
  m_engine->SetInterest(kAllSpeechEvents);
  std::string error;
  EXPECT_FALSE(m_engine->Speak(U16(Voiced(kKate, "<spell>ABC</voice></spell>")),
                               kSpeakAsync | kSpeakIsXml, nullptr, error));
  EXPECT_NE(error.find("crosses"), std::string::npos) << error;
  EXPECT_FALSE(m_engine->Speak(U16("<原声>a</原声>"), kSpeakAsync | kSpeakIsXml, nullptr, error));
  // The same text as plain text is fine.
  EXPECT_TRUE(m_engine->Speak(U16("<原声>a</原声>"), 0, nullptr, error)) << error;
  SpeechEvent_Struct event;
  // Without kSpeakAsync, Speak returns after speaking, so its events are already queued when it
  // returns.
  ASSERT_TRUE(m_engine->GetEvent(event));
  EXPECT_EQ(event.StreamNumber, 1u);
}

TEST_F(SpeechEngine, PurgeEndsEveryQueuedStream) {
  TMemoryStream stream;
  SpeechOutput_Struct output;
  output.Stream = &stream;
  std::string error;
  ASSERT_TRUE(m_engine->SetOutput(output, error));
  m_engine->SetInterest(SpeechEventBit(SpeechEventKind::EndInputStream));
  std::string longText;
  // 200 repetitions of a 12-word sentence give 2400 words per stream, so all five streams are
  // still queued when Purge is called.
  for (int i = 0; i < 200; ++i)
    longText += "This sentence is here to keep the engine busy for a while. ";
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(m_engine->Speak(U16(longText), kSpeakAsync, nullptr, error));
  m_engine->Purge();
  ASSERT_TRUE(m_engine->WaitUntilDone(5000));
  std::vector<std::uint32_t> ended;
  SpeechEvent_Struct event;
  while (m_engine->GetEvent(event)) ended.push_back(event.StreamNumber);
  // Purged streams still report their end events, from 1 to 5. The size check below allows at most
  // one minute of 16 kHz, 16-bit mono audio in bytes.
  EXPECT_EQ(ended, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  // Far less than five times the text was rendered.
  EXPECT_LT(stream.Size(), 2 * 16000 * 60);
  // The engine speaks again after a purge, and purge-before-speak drops what was queued.
  ASSERT_TRUE(m_engine->Speak(U16(longText), kSpeakAsync, nullptr, error));
  // Numbering continues after the purge: stream 6 is dropped by kSpeakPurgeBeforeSpeak, yet both 6
  // and 7 report their end.
  ASSERT_TRUE(m_engine->Speak(U16("Short."), kSpeakAsync | kSpeakPurgeBeforeSpeak, nullptr, error));
  ASSERT_TRUE(m_engine->WaitUntilDone(5000));
  ended.clear();
  while (m_engine->GetEvent(event)) ended.push_back(event.StreamNumber);
  EXPECT_EQ(ended, (std::vector<std::uint32_t>{6, 7}));
}

TEST_F(SpeechEngine, OutputFormatAndRate) {
  const Rendering at16k =
      Render("The quick brown fox jumps over the lazy dog.", kSpeakIsXml, 16000);
  const Rendering at22k =
      Render("The quick brown fox jumps over the lazy dog.", kSpeakIsXml, 22050);
  const Rendering at8k = Render("The quick brown fox jumps over the lazy dog.", kSpeakIsXml, 8000);
  // The synthesiser's timing wanders by a few milliseconds from one utterance to the next.
  EXPECT_NEAR(at16k.Seconds(), at22k.Seconds(), 0.03);
  EXPECT_NEAR(at8k.Seconds(), at22k.Seconds(), 0.03);
  EXPECT_GT(at16k.Seconds(), 1.5);
  // The events sit at the same time in every format.
  ASSERT_EQ(at16k.events.size(), at22k.events.size());
  for (std::size_t i = 0; i < at16k.events.size(); ++i) {
    // AudioOffset is in bytes, so it is divided by two bytes times the rate to give seconds: 32000
    // at 16 kHz and 44100 at 22.05 kHz.
    EXPECT_NEAR(at16k.events[i].AudioOffset / 32000.0, at22k.events[i].AudioOffset / 44100.0, 0.03);
  }
  std::string error;
  TMemoryStream stream;
  SpeechOutput_Struct stereo;
  stereo.Stream = &stream;
  stereo.StreamFormat = MakeSpeechFormat(16000, 2);
  // Only mono 16-bit output is accepted; a stereo format and an 8-bit format both make SetOutput
  // fail.
  EXPECT_FALSE(m_engine->SetOutput(stereo, error));
  SpeechOutput_Struct eightBit;
  eightBit.Stream = &stream;
  eightBit.StreamFormat = MakeSpeechFormat(16000, 1, 8);
  EXPECT_FALSE(m_engine->SetOutput(eightBit, error));
}

TEST_F(SpeechEngine, RateChangesTheLength) {
  const char* text = "Listen to the conversation and answer the questions.";
  m_engine->SetRate(-10);
  const double slow = Render(text).Seconds();
  m_engine->SetRate(0);
  const double normal = Render(text).Seconds();
  m_engine->SetRate(10);
  const double fast = Render(text).Seconds();
  // Rate -10 must make the speech at least 1.5 times as long as rate 0, and rate 10 under 0.6
  // times as long.
  EXPECT_GT(slow, normal * 1.5);
  EXPECT_LT(fast, normal * 0.6);
  // Rates outside -10..10 are clamped, so 42 reads back as 10.
  m_engine->SetRate(42);
  EXPECT_EQ(m_engine->Rate(), 10);
  // Fixed points of the rate-to-words-per-minute map: 0 gives 175, -3 gives 126, -10 gives 80 and
  // 10 gives 450.
  EXPECT_EQ(SpeechRateWordsPerMinute(0), 175);
  EXPECT_EQ(SpeechRateWordsPerMinute(-3), 126);
  EXPECT_EQ(SpeechRateWordsPerMinute(-10), 80);
  EXPECT_EQ(SpeechRateWordsPerMinute(10), 450);
}

TEST_F(SpeechEngine, VolumeScalesTheSamples) {
  const char* text = "Listen to the conversation and answer the questions.";
  m_engine->SetVolume(100);
  const Rendering full = Render(text, kSpeakIsXml, 22050);
  m_engine->SetVolume(50);
  const Rendering half = Render(text, kSpeakIsXml, 22050);
  m_engine->SetVolume(0);
  const Rendering silent = Render(text, kSpeakIsXml, 22050);
  EXPECT_GT(full.Rms(), 1000.0);
  // Volume scales the samples linearly: half volume gives half the RMS within 0.05, and zero still
  // produces samples, all of them zero.
  EXPECT_NEAR(half.Rms() / full.Rms(), 0.5, 0.05);
  ASSERT_FALSE(silent.samples.empty());
  EXPECT_EQ(silent.Rms(), 0.0);
  m_engine->SetVolume(-5);
  // Negative volumes are clamped to 0.
  EXPECT_EQ(m_engine->Volume(), 0);
}

TEST_F(SpeechEngine, InterestAndNotification) {
  std::atomic<int> notified{0};
  std::vector<SpeechEventKind> seen;
  std::mutex seenLock;
  // The callback drains the queue itself, so seen receives exactly the kinds that SetInterest
  // allows: two word boundaries and one end, with no start event.
  m_engine->SetNotifyCallback([&] {
    ++notified;
    SpeechEvent_Struct event;
    std::lock_guard lock(seenLock);
    while (m_engine->GetEvent(event)) seen.push_back(event.Kind);
  });
  TMemoryStream stream;
  SpeechOutput_Struct output;
  output.Stream = &stream;
  std::string error;
  ASSERT_TRUE(m_engine->SetOutput(output, error));
  m_engine->SetInterest(SpeechEventBit(SpeechEventKind::WordBoundary) |
                        SpeechEventBit(SpeechEventKind::EndInputStream));
  ASSERT_TRUE(m_engine->Speak(U16("Two words."), kSpeakIsXml, nullptr, error));  // synchronous
  // A synchronous Speak must not return before the callback has run at least once.
  EXPECT_GE(notified.load(), 1);
  std::lock_guard lock(seenLock);
  EXPECT_EQ(seen, (std::vector<SpeechEventKind>{SpeechEventKind::WordBoundary,
                                                SpeechEventKind::WordBoundary,
                                                SpeechEventKind::EndInputStream}));
  // The callback captures locals by reference, so it is cleared before they go out of scope.
  m_engine->SetNotifyCallback({});
}

// Purge called from inside the notify callback must return without waiting for the speaking to
// end, so WaitUntilDone still finishes within 10 s.
TEST_F(SpeechEngine, PurgeFromTheNotificationDoesNotWait) {
  std::atomic<int> words{0};
  m_engine->SetNotifyCallback([&] {
    SpeechEvent_Struct event;
    while (m_engine->GetEvent(event)) {
      if (event.Kind == SpeechEventKind::WordBoundary && ++words == 3) m_engine->Purge();
    }
  });
  TMemoryStream stream;
  SpeechOutput_Struct output;
  output.Stream = &stream;
  std::string error;
  ASSERT_TRUE(m_engine->SetOutput(output, error));
  m_engine->SetInterest(SpeechEventBit(SpeechEventKind::WordBoundary));
  std::string longText;
  // 100 repetitions of an 8-word sentence give 800 words per stream, 1600 across both streams.
  for (int i = 0; i < 100; ++i) longText += "Many words are spoken here, one after another. ";
  ASSERT_TRUE(m_engine->Speak(U16(longText), kSpeakAsync, nullptr, error));
  ASSERT_TRUE(m_engine->Speak(U16(longText), kSpeakAsync, nullptr, error));
  EXPECT_TRUE(m_engine->WaitUntilDone(10000));
  // Fewer than 400 of the 1600 queued words means the purge took effect soon after the third word.
  EXPECT_LT(words.load(), 400);
  m_engine->SetNotifyCallback({});
}

// With no output set, Speak still renders and reports events: start first, end last, and one word
// boundary for each of the three words.
TEST_F(SpeechEngine, NoOutputStillReportsEvents) {
  m_engine->SetInterest(kAllSpeechEvents);
  std::string error;
  ASSERT_TRUE(m_engine->Speak(U16("Nowhere to go."), kSpeakIsXml, nullptr, error));
  std::vector<SpeechEventKind> kinds;
  SpeechEvent_Struct event;
  while (m_engine->GetEvent(event)) kinds.push_back(event.Kind);
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), SpeechEventKind::StartInputStream);
  EXPECT_EQ(kinds.back(), SpeechEventKind::EndInputStream);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), SpeechEventKind::WordBoundary), 3);
}

TEST_F(SpeechEngine, PartOfSpeechChoosesTheReading) {
  // "record" as a noun is REcord, as a verb reCORD; without a mark the synthesiser guesses.
  const std::string noun = Phonemes("a <partofsp part=\"noun\">record</partofsp>");
  const std::string verb = Phonemes("a <partofsp part=\"verb\">record</partofsp>");
  // The expected fragments are the noun and verb readings described above; part Modifier picks the
  // adjective reading of live.
  EXPECT_NE(noun.find("r'Ek3d"), std::string::npos) << noun;
  EXPECT_NE(verb.find("rI#k'o@d"), std::string::npos) << verb;
  EXPECT_NE(Phonemes("to <partofsp part=\"Modifier\">live</partofsp>").find("l'aIv"),
            std::string::npos);
  // Chinese text is not touched by it.
  UseVoice("VW LILY");
  EXPECT_EQ(Phonemes("<partofsp part=\"verb\">你好</partofsp>"), Phonemes("你好"));
}

// The phonemes espeak-ng 1.51 speaks for the special marks, read by our normaliser: what a
// teacher hears, written in espeak-ng's phoneme mnemonics (clause breaks as blanks).
TEST_F(SpeechEngine, ReadingsOfTheSpecialMarks) {
  // Each case sets a voice and expects the phoneme text with its spacing collapsed. The context ID
  // chooses how the enclosed token is read: as a cardinal, digit by digit, as a fraction or
  // decimal, as a date in the stated field order, or as a time.
  struct Case {
    const char* voice;
    const char* xml;
    const char* phonemes;
  } cases[] = {
      {"VW PAUL", "<context ID = \"number_cardinal\">1234567</context>",
       "w'Vn m'Ili@n t'u: h'VndrI2d T'3:t#if'o@ T'aUz@nd f'aIv h'VndrI2d s'Ikstis'Ev@n"},
      {"VW PAUL", "<context ID = \"number_digit\">13800138000</context>",
       "w'Vn Tr'i:; 'eIt z'i@roU z'i@roU w'Vn Tr'i:; 'eIt z'i@roU z'i@roU z'i@roU"},
      {"VW PAUL", "<context ID = \"number_fraction\">3/4</context>", "Tr'i: kw'O@t#3z"},
      {"VW PAUL", "<context ID = \"number_decimal\">3.14</context>", "Tr'i: p'OInt w'Vn f'o@"},
      {"VW PAUL", "<context ID = \"date_mdy\">12/05/2024</context>",
       "dI#s'Emb3 f'IfT tw'Enti tw'Entif'o@"},
      {"VW PAUL", "<context ID = \"date_dmy\">05/12/2024</context>",
       "D@2 f'IfT Vv dI#s'Emb3 tw'Enti tw'Entif'o@"},
      {"VW PAUL", "<context ID = \"date_ymd\">2024-12-05</context>",
       "dI#s'Emb3 f'IfT tw'Enti tw'Entif'o@"},
      {"VW PAUL", "<context ID = \"date_ym\">2024/12</context>", "dI#s'Emb3 tw'Enti tw'Entif'o@"},
      {"VW PAUL", "<context ID = \"date_my\">12/2024</context>", "dI#s'Emb3 tw'Enti tw'Entif'o@"},
      {"VW PAUL", "<context ID = \"date_dm\">05/12</context>", "D@2 f'IfT Vv dI#s'Emb3"},
      {"VW PAUL", "<context ID = \"date_md\">12/05</context>", "dI#s'Emb3 f'IfT"},
      {"VW PAUL", "<context ID = \"date_year\">2024</context>", "tw'Enti tw'Entif'o@"},
      {"VW PAUL", "<context ID = \"time\">15:45</context>", "f'Ifti:n f'O@t#if'aIv"},
      // Plain text is read by our English defaults; espeak-ng alone says "twelve slash zero five
      // slash two thousand twenty four" and "thirteen billion …".
      {"VW PAUL", "12/05/2024 13800138000",
       "dI#s'Emb3 f'IfT tw'Enti tw'Entif'o@ w'Vn Tr'i:; 'eIt 'oU 'oU w'Vn Tr'i: 'eIt 'oU 'oU "
       "'oU"},
      {"VW LILY", "<context ID = \"number_cardinal\">10086</context>",  // 一万零八十六
       "j'i55_| w'A51n_| l'i35N_| p'A55_| s.'i.35_| l'iou51_|"},
      {"VW LILY", "<context ID = \"number_digit\">2024</context>",
       "'@r51_| l'i35N_| '@r51_| s'i[51_|"},
      {"VW LILY", "<context ID = \"number_fraction\">3/4</context>",  // 四分之三
       "s'i[51_| f'@55n_| ts.'i.55_| s'a55n_|"},
      {"VW LILY", "<context ID = \"number_decimal\">3.14</context>",  // 三点一四
       "s'a55n_| t'iE21n_| j'i55_| s'i[51_|"},
      {"VW LILY", "<context ID = \"date_mdy\">12/05/2024</context>",  // 二零二四年十二月五日
       "'@r51_| l'i35N_| '@r51_| s'i[51_| n'iE35n_| s.'i.35_| '@r51_| 'yE51_| w'u21_| z.'i.51_|"},
      {"VW LILY", "<context ID = \"date_dm\">05/12</context>",
       "s.'i.35_| '@r51_| 'yE51_| w'u21_| z.'i.51_|"},
      {"VW LILY", "<context ID = \"date_year\">2024</context>年",
       "'@r51_| l'i35N_| '@r51_| s'i[51_| n'iE35n_|"},
      {"VW LILY", "<context ID = \"time\">15:45</context>",  // 十五点四十五分
       "s.'i.35_| w'u35_| t'iE21n_| s'i[51_| s.'i.35_| w'u21_| f'@55n_|"},
      // Unaided the voice says 二千二十四年 and 十五 四十五.
      {"VW Liang", "2024年的会议15:45开始。",
       "'@r51_| l'i35N_| '@r51_| s'i[51_| n'iE35n_| t@33_| X'uei51_| j'i51_| s.'i.35_| w'u35_| "
       "t'iE21n_| s'i[51_| "
       "s.'i.35_| w'u21_| f'@55n_| kh'ai55_| s.'i.214_|"},
      {"VW PAUL", "<spell>ABC123</spell>", ",eI_|b,i:_|s'i:_!w,Vn_|t,u:_|Tr'i:_!"},
      // A full stop after spelled text ends the sentence; it is not read out as "dot".
      {"VW PAUL", "It is <spell>ABC</spell>.", "It# Iz_:_: ,eI_|b,i:_|s'i:_!"},
      {"VW LILY", "<spell>123</spell>", "j'i55_| '@r51_| s'a55n_|"},
  };
  for (const Case& c : cases) {
    UseVoice(c.voice);
    std::string phonemes = Phonemes(c.xml);
    // Line breaks become blanks before Collapse, so each expected reading fits on one line.
    for (char& ch : phonemes) ch = ch == '\n' ? ' ' : ch;
    EXPECT_EQ(test::Collapse(phonemes), c.phonemes) << c.voice << " " << c.xml;
  }
}

// The Chinese sentence must give the same phonemes in every voice, English voices included, with
// no "(en)" in the output.
TEST_F(SpeechEngine, ChineseSentencesHoldNoEnglishPhonemes) {
  // 你好，我们今天去学校。 in pinyin: ni3 hao3, wo3 men, jin1 tian1 qu4 xue2 xiao4.
  const char* expected =
      "n'i35_| X'Au214_| w'o21_| m@44n_| tS;'i55n_| th'iE55n_| tS;h'y51_| S;'yE35_| S;j'Au51_|";
  for (const char* voice : {"VW Liang", "VW LILY", "VW PAUL", "VW KATE"}) {
    UseVoice(voice);
    std::string phonemes = Phonemes("你好，我们今天去学校。");
    for (char& ch : phonemes) ch = ch == '\n' ? ' ' : ch;
    EXPECT_EQ(test::Collapse(phonemes), expected) << voice;
    EXPECT_EQ(phonemes.find("(en)"), std::string::npos) << voice;
  }
}

}  // namespace
}  // namespace vqtts
