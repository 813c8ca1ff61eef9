#include "update/update_options.h"

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "update/network_settings.h"
#include "update/tests/test_support.h"

namespace vqtts {
namespace {

TEST(UpdateOptions, DefaultsRoundTripAndOtherLinesKept) {
  test::TTempFolder temp;
  UpdateOptions_Struct options = LoadUpdateOptions(temp.Path(""));
  EXPECT_TRUE(options.AutoConnect);
  EXPECT_TRUE(options.AutoUpdate);
  ASSERT_TRUE(WriteWholeFile("[Other]\nKey=1\n[UpdateOptions]\nAutoUpdate=0\nExtra=x\n",
                             temp.Path("UpdateOptions.ini")));
  options = LoadUpdateOptions(temp.Path(""));
  EXPECT_TRUE(options.AutoConnect);
  EXPECT_FALSE(options.AutoUpdate);
  options.AutoConnect = false;
  options.AutoUpdate = true;
  ASSERT_TRUE(SaveUpdateOptions(temp.Path(""), options));
  EXPECT_EQ(test::ReadFile(temp.Path("UpdateOptions.ini")),
            "[Other]\nKey=1\n[UpdateOptions]\nAutoConnect=0\nAutoUpdate=1\nExtra=x\n");
  options = LoadUpdateOptions(temp.Path(""));
  EXPECT_FALSE(options.AutoConnect);
  EXPECT_TRUE(options.AutoUpdate);
}

TEST(UpdateSettings, ReadFromTheSettingsFile) {
  test::TTempFolder temp;
  const std::string path = temp.Path("vqtts.ini");
  UpdateSettings_Struct settings;
  std::string error;
  ASSERT_TRUE(WriteWholeFile("[Keys]\nX=1\n", path));
  ASSERT_TRUE(LoadUpdateSettings(path, settings, error));
  EXPECT_EQ(settings.Port, 9128);
  EXPECT_TRUE(settings.PublicKey.empty());
  ASSERT_TRUE(WriteWholeFile(
      "[Update]\nHost=update.example\nPort=9000\nPublicKey=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n",
      path));
  ASSERT_TRUE(LoadUpdateSettings(path, settings, error)) << error;
  EXPECT_EQ(settings.Host, "update.example");
  EXPECT_EQ(settings.Port, 9000);
  EXPECT_EQ(settings.PublicKey, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
  for (const char* bad : {"[Update]\nPort=0\n", "[Update]\nPort=70000\n", "[Update]\nPort=x\n",
                          "[Update]\nPublicKey=c2hvcnQ=\n"}) {
    ASSERT_TRUE(WriteWholeFile(bad, path));
    EXPECT_FALSE(LoadUpdateSettings(path, settings, error)) << bad;
    EXPECT_NE(error.find("[Update]"), std::string::npos);
  }
  std::string host;
  std::int32_t port = 0;
  EXPECT_TRUE(ParseHostPort("127.0.0.1:9128", host, port));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 9128);
  EXPECT_FALSE(ParseHostPort(":9128", host, port));
  EXPECT_FALSE(ParseHostPort("host", host, port));
}

// The shipped settings file is readable and names the default port.
TEST(UpdateSettings, ShippedSettingsLoad) {
  UpdateSettings_Struct settings;
  std::string error;
  ASSERT_TRUE(LoadUpdateSettings(std::string(VQTTS_SOURCE_DIR) + "/shell/vqtts.ini", settings, error))
      << error;
  EXPECT_EQ(settings.Port, 9128);
}

}  // namespace
}  // namespace vqtts
