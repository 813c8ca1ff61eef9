/*
 * Tests the voice catalogue. It covers the four built-in tokens, a Voices.ini in the data folder
 * that can remove, remap and add tokens, the Available flag and Problem text of a token whose
 * eSpeak voice cannot be used, and choosing a token index from required and optional attribute
 * strings. The fixture starts eSpeak before each test and stops the test at once if the engine
 * cannot start.
 */
#include "speech/voice_catalogue.h"

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "speech/engine_espeak.h"

namespace vqtts {
namespace {

class VoiceCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(espeak::Start(error)) << error;
  }

  static std::vector<std::string> Descriptions(const TVoiceCatalogue& catalogue) {
    std::vector<std::string> names;
    for (const VoiceToken_Struct& token : catalogue.Tokens()) names.push_back(token.Description);
    return names;
  }
};

TEST_F(VoiceCatalogue, DefaultsMapTheFourEngineNames) {
  TVoiceCatalogue catalogue;
  std::string error;
  // An empty data path loads only the defaults, all of them available. The Find calls show that
  // lookup ignores letter case ('vw lily').
  ASSERT_TRUE(catalogue.Load("", error)) << error;
  ASSERT_EQ(Descriptions(catalogue),
            (std::vector<std::string>{"VW PAUL", "VW KATE", "VW Liang", "VW LILY"}));
  for (const VoiceToken_Struct& token : catalogue.Tokens()) {
    EXPECT_TRUE(token.Available) << token.Description << ": " << token.Problem;
  }
  const VoiceToken_Struct* lily = catalogue.Find("vw lily");
  ASSERT_NE(lily, nullptr);
  EXPECT_EQ(lily->Language, SpeechLanguage::Mandarin);
  EXPECT_EQ(lily->Gender, "Female");
  EXPECT_FALSE(lily->LatinVoice.empty());  // Latin text inside Mandarin goes to an English voice
  EXPECT_EQ(catalogue.Find("VW PAUL")->Language, SpeechLanguage::English);
}

// Sections match token names ignoring case ('[vw kate]'). Installed=0 drops a default, and a new
// section name adds a token after the defaults that remain. A token whose voice does not exist is
// still listed, marked unavailable, with the voice name in Problem.
TEST_F(VoiceCatalogue, VoicesIniRemovesRemapsAndAdds) {
  test::TTempFolder data;
  ASSERT_TRUE(
      WriteWholeFile("; only the Chinese female voice, sounding like KATE\n"
                     "[VW PAUL]\nInstalled=0\n[vw kate]\nInstalled=0\n[VW Liang]\nInstalled=0\n"
                     "[VW LILY]\nVoice=cmn-latn-pinyin+f3\n"
                     "[Classroom Robot]\nVoice=en-us+robosoft\nGender=Male\n"
                     "[Broken]\nVoice=xx-no-such-voice\n",
                     data.Path("Voices.ini")));
  TVoiceCatalogue catalogue;
  std::string error;
  ASSERT_TRUE(catalogue.Load(data.Path(), error)) << error;
  ASSERT_EQ(Descriptions(catalogue),
            (std::vector<std::string>{"VW LILY", "Classroom Robot", "Broken"}));
  const VoiceToken_Struct& lily = catalogue.Tokens()[0];
  EXPECT_EQ(lily.Voice, "cmn-latn-pinyin+f3");
  EXPECT_EQ(lily.LatinVoice, "en-us+f2");  // keys left out keep their default
  EXPECT_TRUE(lily.Available);
  EXPECT_TRUE(catalogue.Tokens()[1].Available);
  EXPECT_EQ(catalogue.Tokens()[1].Language, SpeechLanguage::English);
  EXPECT_FALSE(catalogue.Tokens()[2].Available);
  EXPECT_NE(catalogue.Tokens()[2].Problem.find("xx-no-such-voice"), std::string::npos);
}

TEST_F(VoiceCatalogue, UnknownVariantOrMissingVoiceIsNotAvailable) {
  TVoiceCatalogue catalogue;
  // Three ways to lose availability: an eSpeak variant that does not exist, a HanVoice naming an
  // unknown voice, and a new token with no Voice key. The untouched LILY stays available.
  catalogue.LoadFromText(
      "[VW KATE]\nVoice=en-us+nosuchvariant\n[VW PAUL]\nHanVoice=zz\n[New]\nGender=Male\n");
  EXPECT_FALSE(catalogue.Find("VW KATE")->Available);
  EXPECT_FALSE(catalogue.Find("VW PAUL")->Available);
  EXPECT_FALSE(catalogue.Find("New")->Available);
  EXPECT_TRUE(catalogue.Find("VW LILY")->Available);
}

TEST_F(VoiceCatalogue, UnreadableVoicesIniKeepsTheDefaults) {
  test::TTempFolder data;
  // A folder where the file should be cannot be read as a file.
  ASSERT_TRUE(ForceFolders(data.Path("Voices.ini")));
  TVoiceCatalogue catalogue;
  std::string error;
  EXPECT_FALSE(catalogue.Load(data.Path(), error));
  EXPECT_NE(error.find("Voices.ini"), std::string::npos);
  EXPECT_EQ(catalogue.Tokens().size(), 4u);
}

TEST_F(VoiceCatalogue, SelectVoiceTokenLikeAVoiceTag) {
  TVoiceCatalogue catalogue;
  // The tokens are now PAUL 0, KATE 1 (unavailable), Liang 2, LILY 3 and Second Lily 4, the
  // indexes the cases expect. Empty strings choose the first available token.
  catalogue.LoadFromText(
      "[VW KATE]\nVoice=en-us+nosuchvariant\n[Second "
      "Lily]\nVoice=cmn-latn-pinyin+f4\nGender=Female\n");
  const auto& tokens = catalogue.Tokens();
  struct Case {
    const char* required;
    const char* optional;
    int expected;  // index, -1 for none
  } cases[] = {
      {"Gender=male;Name=VW PAUL", "", 0},
      {"name=vw paul", "", 0},                 // names and values ignore letter case
      {"Gender=female;Name=VW PAUL", "", -1},  // every required attribute must match
      {"Gender=female;Name=VW KATE", "", -1},  // not available
      {"Name=VW Liang", "", 2},
      {"Gender=Female", "", 3},                  // the first of several
      {"Gender=Female", "Name=Second Lily", 4},  // optional attributes decide
      {"Language=804", "Gender=Male", 2},
      {"Language=409;Gender=Male", "", 0},
      {"Age=Adult", "", -1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const auto chosen = SelectVoiceToken(tokens, c.required, c.optional);
    EXPECT_EQ(chosen ? static_cast<int>(*chosen) : -1, c.expected)
        << c.required << " / " << c.optional;
  }
}

// Matching is exact apart from letter case. A trailing blank makes 'VW LILY ' unknown, and any
// other name gives -1.
TEST(SupportedVoices, EngineNamesIgnoreCase) {
  EXPECT_EQ(SupportedVoiceIndex("VW PAUL"), 0);
  EXPECT_EQ(SupportedVoiceIndex("vw liang"), 2);
  EXPECT_EQ(SupportedVoiceIndex("VW LILY "), -1);
  EXPECT_EQ(SupportedVoiceIndex("Microsoft Anna"), -1);
}

}  // namespace
}  // namespace vqtts
