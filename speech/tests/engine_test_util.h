#pragma once
// A speech engine set up with the default voice catalogue, and a renderer into memory that
// collects the events, for the speech tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Common/byte_stream.h"
#include "speech/speech_engine.h"
#include "speech/tests/speech_test_util.h"
#include "speech/voice_catalogue.h"

namespace vqtts::test {

struct Rendering {
  bool accepted = false;
  std::string error;
  std::vector<std::int16_t> samples;
  std::vector<SpeechEvent_Struct> events;
  unsigned rate = 16000;

  double Seconds() const { return static_cast<double>(samples.size()) / rate; }

  // The median pitch of the voiced stretches in Hz (autocorrelation over 40 ms frames), or 0.
  // The synthesiser carries state from one utterance to the next, so renderings of the same
  // text differ in their samples; voices are told apart by their pitch.
  double MedianPitch() const {
    const std::size_t frame = rate / 25;
    const std::size_t minLag = rate / 400;
    const std::size_t maxLag = rate / 70;
    std::vector<double> pitches;
    for (std::size_t start = 0; start + frame + maxLag < samples.size(); start += frame / 2) {
      double energy = 0;
      for (std::size_t i = 0; i < frame; ++i)
        energy += double(samples[start + i]) * samples[start + i];
      if (energy / frame < 500.0 * 500.0) continue;
      double best = 0;
      std::size_t bestLag = 0;
      for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
        double sum = 0;
        double other = 0;
        for (std::size_t i = 0; i < frame; ++i) {
          sum += double(samples[start + i]) * samples[start + i + lag];
          other += double(samples[start + i + lag]) * samples[start + i + lag];
        }
        const double correlation = sum / std::sqrt(energy * other + 1.0);
        if (correlation > best) {
          best = correlation;
          bestLag = lag;
        }
      }
      if (best > 0.6) pitches.push_back(double(rate) / bestLag);
    }
    if (pitches.empty()) return 0;
    std::sort(pitches.begin(), pitches.end());
    return pitches[pitches.size() / 2];
  }

  double Rms() const {
    double sum = 0;
    for (const std::int16_t sample : samples) sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
  }
  // The words of the events, cut from text as Part of the read-aloud does.
  std::vector<std::string> Words(std::u16string_view text) const {
    std::vector<std::string> words;
    for (const SpeechEvent_Struct& event : events) {
      if (event.Kind != SpeechEventKind::WordBoundary) continue;
      words.push_back(Utf8(text.substr(static_cast<std::size_t>(event.InputPos),
                                       static_cast<std::size_t>(event.InputLength))));
    }
    return words;
  }
};

class TEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    m_engine = TSpeechEngine::Create(error);
    ASSERT_TRUE(m_engine) << error;
    m_catalogue.LoadFromText("");
    m_engine->SetTokens(m_catalogue.Tokens());
    ASSERT_TRUE(m_engine->SetVoice(m_catalogue.Tokens().front(), error)) << error;
  }

  Rendering Render(std::string_view utf8, unsigned flags = kSpeakIsXml, unsigned rate = 16000) {
    Rendering rendering;
    rendering.rate = rate;
    TMemoryStream stream;
    SpeechOutput_Struct output;
    output.Stream = &stream;
    output.StreamFormat = MakeSpeechFormat(rate);
    EXPECT_TRUE(m_engine->SetOutput(output, rendering.error)) << rendering.error;
    m_engine->SetInterest(kAllSpeechEvents);
    rendering.accepted = m_engine->Speak(U16(utf8), flags | kSpeakAsync, nullptr, rendering.error);
    EXPECT_TRUE(m_engine->WaitUntilDone(60000));
    SpeechEvent_Struct event;
    while (m_engine->GetEvent(event)) rendering.events.push_back(event);
    const auto& bytes = stream.Data();
    rendering.samples.resize(bytes.size() / 2);
    std::memcpy(rendering.samples.data(), bytes.data(), rendering.samples.size() * 2);
    m_engine->SetOutput({}, rendering.error);
    return rendering;
  }

  std::string Phonemes(std::string_view utf8, unsigned flags = kSpeakIsXml) {
    std::string phonemes;
    std::string error;
    EXPECT_TRUE(m_engine->Phonemes(U16(utf8), flags, phonemes, error)) << error;
    return phonemes;
  }

  std::unique_ptr<TSpeechEngine> m_engine;
  TVoiceCatalogue m_catalogue;
};

}  // namespace vqtts::test
