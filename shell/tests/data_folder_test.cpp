/*
 * Tests the data folder functions against real temporary folders and the process environment.
 * TScopedEnv sets or unsets a variable for one scope and restores the earlier state on
 * destruction, so the XDG cases do not leak into later tests. The PrepareDataFolder cases build a
 * SysRes/ seed in a temporary program folder. They then check the created layout, the copied
 * files, and that files the user already has survive.
 */
#include "shell/data_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

// Sets an environment variable for one scope (unset when value is null).
class TScopedEnv {
 public:
  // m_name keeps the caller's pointer, so the name must outlive the object; the string literals
  // used here do.
  TScopedEnv(const char* name, const char* value) : m_name(name) {
    // When the variable was absent, m_old stays empty and the destructor unsets it instead of
    // restoring a value.
    if (const char* old = std::getenv(name)) m_old = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~TScopedEnv() {
    if (m_old)
      ::setenv(m_name, m_old->c_str(), 1);
    else
      ::unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(UserDataHome, XdgFirstThenHome) {
  {
    // Trailing slashes of an absolute XDG value are stripped.
    TScopedEnv xdg("XDG_DATA_HOME", "/x/data//");
    TScopedEnv home("HOME", "/h");
    EXPECT_EQ(UserDataHome(), "/x/data");
  }
  {
    TScopedEnv xdg("XDG_DATA_HOME", "relative/data");  // not absolute: ignored, as the spec says
    TScopedEnv home("HOME", "/h");
    EXPECT_EQ(UserDataHome(), "/h/.local/share");
  }
  {
    TScopedEnv xdg("XDG_DATA_HOME", nullptr);
    TScopedEnv home("HOME", nullptr);
    // With neither variable set, the result is empty rather than a relative path.
    EXPECT_EQ(UserDataHome(), "");
  }
}

TEST(UserConfigHome, XdgFirstThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // The third case shows a trailing slash on HOME being dropped: "/h/" gives "/h/.config".
  for (const Case& c : {Case{"/x/config//", "/h", "/x/config"}, Case{"config", "/h", "/h/.config"},
                        Case{nullptr, "/h/", "/h/.config"}, Case{nullptr, nullptr, ""}}) {
    TScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    TScopedEnv home("HOME", c.home);
    // Streaming the XDG value identifies which case failed.
    EXPECT_EQ(UserConfigHome(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(ChooseDataFolder, LocalDebugSelectsTheProgramFolder) {
  test::TTempFolder program;
  test::TTempFolder home;
  EXPECT_EQ(ChooseDataFolder(program.Path(), home.Path()), home.Path() + "/Quillmere/VQTTS/");
  // An empty data home falls back to the program folder, with '/' added.
  EXPECT_EQ(ChooseDataFolder(program.Path(), ""), program.Path() + "/");
  ASSERT_TRUE(WriteWholeFile("", program.Path("LocalDebug.i")));
  // The marker file takes precedence over a data home, and a trailing slash already present is not
  // doubled.
  EXPECT_EQ(ChooseDataFolder(program.Path() + "/", home.Path()), program.Path() + "/");
}

TEST(PrepareDataFolder, CreatesTheLayoutAndCopiesTheSeed) {
  test::TTempFolder program;
  test::TTempFolder home;
  ASSERT_TRUE(ForceFolders(program.Path("SysRes/Music")));
  ASSERT_TRUE(WriteWholeFile("GIF89a-audio", program.Path("SysRes/audio.gif")));
  ASSERT_TRUE(WriteWholeFile("head", program.Path("SysRes/WordGenHead.txt")));
  ASSERT_TRUE(WriteWholeFile("tune", program.Path("SysRes/Music/tune.wav")));
  const std::string data = ChooseDataFolder(program.Path(), home.Path());
  // The user's own version of a seed file stays.
  ASSERT_TRUE(ForceFolders(data + "SysRes"));
  ASSERT_TRUE(WriteWholeFile("mine", data + "SysRes/WordGenHead.txt"));

  std::string error;
  ASSERT_TRUE(PrepareDataFolder(data, program.Path(), error)) << error;
  EXPECT_EQ(error, "");
  for (const char* folder : {"SysRes", "SysRes/Music", "Temp", "Demo"})
    EXPECT_TRUE(FolderExists(data + folder)) << folder;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(data + "SysRes/audio.gif", bytes));
  EXPECT_EQ(bytes, "GIF89a-audio");
  ASSERT_TRUE(ReadWholeFile(data + "SysRes/Music/tune.wav", bytes));
  EXPECT_EQ(bytes, "tune");
  ASSERT_TRUE(ReadWholeFile(data + "SysRes/WordGenHead.txt", bytes));
  EXPECT_EQ(bytes, "mine");

  // A missing file is brought back on the next start.
  ASSERT_EQ(std::remove((data + "SysRes/audio.gif").c_str()), 0);
  ASSERT_TRUE(PrepareDataFolder(data, program.Path(), error));
  EXPECT_TRUE(FileExists(data + "SysRes/audio.gif"));
}

TEST(PrepareDataFolder, ProgramFolderAsDataFolderKeepsItsSeed) {
  test::TTempFolder program;
  ASSERT_TRUE(ForceFolders(program.Path("SysRes")));
  ASSERT_TRUE(WriteWholeFile("x", program.Path("SysRes/audio.gif")));
  ASSERT_TRUE(WriteWholeFile("", program.Path("LocalDebug.i")));
  // The data home does not exist, but it is never used, because LocalDebug.i selects the program
  // folder.
  const std::string data = ChooseDataFolder(program.Path(), "/nonexistent");
  std::string error;
  ASSERT_TRUE(PrepareDataFolder(data, program.Path(), error)) << error;
  EXPECT_TRUE(FolderExists(program.Path("Temp")));
  EXPECT_TRUE(FolderExists(program.Path("Demo")));
  EXPECT_TRUE(FolderExists(program.Path("SysRes/Music")));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(program.Path("SysRes/audio.gif"), bytes));
  // Seed and target are the same folder here, so the file keeps its content instead of being
  // copied over itself.
  EXPECT_EQ(bytes, "x");
}

TEST(PrepareDataFolder, FailsWhenTheFolderCannotBeMade) {
  test::TTempFolder root;
  // A regular file where a folder must go makes folder creation fail, and the error names that
  // path.
  ASSERT_TRUE(WriteWholeFile("a file", root.Path("blocker")));
  std::string error;
  EXPECT_FALSE(PrepareDataFolder(root.Path("blocker/VQTTS/"), root.Path(), error));
  EXPECT_NE(error.find("blocker"), std::string::npos);
}

}  // namespace
}  // namespace vqtts
