// Micwell as a user runs it: the built program, in a temporary system root and home, without a
// display and without anyone to answer (standard input is /dev/null).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "Common/file_utils.h"
#include "Common/tests/recording_reporter.h"
#include "Common/tests/temp_folder.h"
#include "audio/audio_compress.h"
#include "micwell/installer.h"

namespace vqtts {
namespace {

// exitCode stays -1 when popen fails or the program did not exit normally; err collects its
// standard error.
struct MicwellRun {
  int exitCode = -1;
  std::string err;
};

// What Show prints without a display: the title, ": ", the text and a newline.
constexpr const char* kRestart = "音频解码器安装: 相关应用程序重启后有效！\n";

class Micwell : public ::testing::Test {
 protected:
  // Each test has its own temporary folder, and the system root lives inside it.
  void SetUp() override {
    sysroot = folder.Path("root");
    ASSERT_TRUE(ForceFolders(sysroot));
  }

  // Removing DISPLAY and WAYLAND_DISPLAY forces the standard-error path. Removing PKEXEC_UID keeps
  // a stray value from changing the elevation decision, and HOME points into the temporary folder
  // too.
  std::string Environment() const {
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u PKEXEC_UID VQTTS_SYSROOT='" + sysroot +
           "' XDG_CONFIG_HOME='" + folder.Path("config") + "' XDG_DATA_HOME='" +
           folder.Path("data") + "' HOME='" + folder.Path("home") + "'";
  }

  MicwellRun RunMicwell(const std::string& option = {}) const {
    // "2>&1 >/dev/null" is applied left to right: standard error goes to the pipe, then standard
    // output alone is discarded. Standard input from /dev/null is not a terminal, so CanAsk is
    // false.
    const std::string command = Environment() + " '" + std::string(VQTTS_PROGRAM_DIR) +
                                "/Micwell' " + option + " </dev/null 2>&1 >/dev/null";
    MicwellRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      run.err.append(buffer.data(), got);
    // pclose returns the shell's wait status, decoded here like waitpid's.
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // EXPECT rather than ASSERT lets the test go on, comparing against an empty string.
  std::string Read(const std::string& path) const {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    return bytes;
  }

  // These follow SystemTarget's layout and kDriverFileName under the test's root.
  std::string SystemDriver() const { return sysroot + "/usr/local/lib/vqtts/l3codecp.acm"; }
  std::string SystemRegistry() const { return sysroot + "/etc/vqtts/codecs.ini"; }

  test::TTempFolder folder;
  std::string sysroot;
};

TEST_F(Micwell, InstallsTheDriverAndRegistersItTwiceTheSame) {
  const MicwellRun first = RunMicwell();
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.err, kRestart);
  std::string built;
  ASSERT_TRUE(ReadWholeFile(std::string(VQTTS_PROGRAM_DIR) + "/l3codecp.acm", built));
  EXPECT_EQ(Read(SystemDriver()), built);
  const std::string registry = Read(SystemRegistry());
  // From an empty registry, each SetIniValue appends its own section, in the order WriteRegistry
  // calls them.
  EXPECT_EQ(registry,
            "[Drivers32]\nmsacm.l3codec=l3codecp.acm\n"
            "[drivers.desc]\nl3codecp.acm=MPEG Layer-3 codec (LAME encoder, mpg123 decoder)\n");

  const MicwellRun second = RunMicwell();
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.err, kRestart);
  EXPECT_EQ(Read(SystemDriver()), built);
  // A second run finds both keys and replaces them with identical lines, so the file is unchanged.
  EXPECT_EQ(Read(SystemRegistry()), registry);
  // The user's config folder must not appear once the system install succeeded.
  EXPECT_FALSE(FolderExists(folder.Path("config")));
}

TEST_F(Micwell, KeepsOtherRegistryEntries) {
  ASSERT_TRUE(ForceFolders(sysroot + "/etc/vqtts"));
  // CRLF lines, a lower-case section name and an upper-case key.
  ASSERT_TRUE(WriteWholeFile(
      "; codecs\r\n[drivers32]\r\nmsacm.other=other.acm\r\nMSACM.L3CODEC=old.acm\r\n\r\n"
      "[Other]\r\nx=1\r\n",
      SystemRegistry()));
  EXPECT_EQ(RunMicwell().exitCode, 0);
  // The CRs are gone, the old key line is rewritten in the program's spelling in place, the blank
  // line stays, and [drivers.desc] is appended at the end.
  EXPECT_EQ(
      Read(SystemRegistry()),
      "; codecs\n[drivers32]\nmsacm.other=other.acm\nmsacm.l3codec=l3codecp.acm\n\n[Other]\nx=1\n"
      "[drivers.desc]\nl3codecp.acm=MPEG Layer-3 codec (LAME encoder, mpg123 decoder)\n");
}

TEST_F(Micwell, WithoutTheSystemPlaceAndNobodyToAskItInstallsForTheUser) {
  // A file where the system root should be: no one, not even root, can create folders in it.
  sysroot = folder.Path("root-file");
  // MakeFolders cannot create folders under a regular file, so CanWrite fails. With no display and
  // no terminal nothing is asked, and the user target is used.
  ASSERT_TRUE(WriteWholeFile("x", sysroot));
  const MicwellRun run = RunMicwell();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, kRestart);
  EXPECT_TRUE(FileExists(folder.Path("data/vqtts/codecs/l3codecp.acm")));
  EXPECT_NE(Read(folder.Path("config/vqtts/codecs.ini")).find("msacm.l3codec=l3codecp.acm"),
            std::string::npos);
}

TEST_F(Micwell, FailuresAreShownInOrderBeforeTheLastMessage) {
  // Folders where the driver file and the registry file should be.
  ASSERT_TRUE(ForceFolders(SystemDriver()));
  ASSERT_TRUE(ForceFolders(SystemRegistry()));
  const MicwellRun run = RunMicwell();
  // Both failures set 1, and the restart message is still shown after them.
  EXPECT_EQ(run.exitCode, 1);
  const std::size_t driver = run.err.find("音频解码器安装: 创建解码驱动失败！");
  const std::size_t registry = run.err.find("音频解码器安装: 注册表访问失败！");
  const std::size_t restart = run.err.find(kRestart);
  ASSERT_NE(driver, std::string::npos) << run.err;
  ASSERT_NE(registry, std::string::npos) << run.err;
  ASSERT_NE(restart, std::string::npos) << run.err;
  EXPECT_LT(driver, registry);
  EXPECT_LT(registry, restart);
}

// Set in this process so that the codec opened below reads the same temporary places Micwell
// writes.
TEST_F(Micwell, AMachineWithoutTheCodecWorksAfterMicwell) {
  ::setenv("VQTTS_SYSROOT", sysroot.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", folder.Path("config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", folder.Path("data").c_str(), 1);
  ::setenv("VQTTS_NO_LOCAL_CODEC", "1", 1);
  test::TRecordingReporter reporter;
  {
    // Scoped so this codec is destroyed before the second one opens.
    audiocompress codec;
    EXPECT_EQ(codec.OpenEncoder(), -1);
  }
  EXPECT_EQ(reporter.messages,
            (std::vector<std::string>{"音频解码器未找到！", "音频设备尚为初始化！"}));
  reporter.messages.clear();

  ASSERT_EQ(RunMicwell().exitCode, 0);
  audiocompress codec;
  EXPECT_EQ(codec.OpenEncoder(), 0);
  EXPECT_EQ(codec.DriverPath(), SystemDriver());
  // One buffer of zero-valued PCM must still produce some encoded bytes.
  std::vector<std::uint8_t> pcm(44100, 0), mp3(44100);
  EXPECT_GT(codec.Encode(pcm, mp3), 0);
  EXPECT_TRUE(reporter.messages.empty());
}

// What a package's scripts do: the driver beside Micwell is registered by its absolute path
// next to whatever else the registry holds, found by the program, and removed without a trace.
TEST_F(Micwell, PackageScriptsRegisterTheDriverBesideMicwellAndRemoveItAgain) {
  const std::string driver = std::string(VQTTS_PROGRAM_DIR) + "/l3codecp.acm";
  // The exact text expected when no registry existed before --register.
  const std::string entry = "[Drivers32]\nmsacm.vqtts=" + driver + "\n[drivers.desc]\n" + driver +
                            "=MPEG Layer-3 codec (LAME encoder, mpg123 decoder)\n";
  struct Case {
    const char* name;
    bool micwellFirst;  // Micwell's own install for /usr/local before the package
    bool keyInFolder;   // another file in the registry's folder
  };
  // Only "after Micwell" finds a registry in place; "beside a key" has the folder but not the
  // file.
  const Case cases[] = {
      {"alone", false, false}, {"after Micwell", true, false}, {"beside a key", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the root between cases but keeps the root folder itself.
    ASSERT_EQ(std::system(("rm -rf '" + sysroot + "'/*").c_str()), 0);
    if (c.micwellFirst) {
      ASSERT_EQ(RunMicwell().exitCode, 0);
    }
    if (c.keyInFolder) {
      ASSERT_TRUE(ForceFolders(sysroot + "/etc/vqtts"));
      ASSERT_TRUE(WriteWholeFile("key", sysroot + "/etc/vqtts/update.key"));
    }
    std::string before;
    const bool hadRegistry = ReadWholeFile(SystemRegistry(), before);

    const MicwellRun added = RunMicwell("--register");
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.err, "");
    const std::string registry = Read(SystemRegistry());
    if (hadRegistry) {
      EXPECT_NE(registry.find("msacm.l3codec=l3codecp.acm\n"), std::string::npos) << registry;
      EXPECT_NE(registry.find("msacm.vqtts=" + driver + "\n"), std::string::npos) << registry;
    } else {
      EXPECT_EQ(registry, entry);
    }
    // Registering again replaces the same lines, leaving the text unchanged.
    EXPECT_EQ(RunMicwell("--register").exitCode, 0);
    EXPECT_EQ(Read(SystemRegistry()), registry);

    const MicwellRun removed = RunMicwell("--unregister");
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    std::string after;
    // The file exists afterwards exactly when it existed before, with the same text.
    EXPECT_EQ(ReadWholeFile(SystemRegistry(), after), hadRegistry);
    EXPECT_EQ(after, before);
    // The folder stays while it holds the registry or update.key, since rmdir removes only empty
    // folders.
    EXPECT_EQ(FolderExists(sysroot + "/etc/vqtts"), hadRegistry || c.keyInFolder);
    // A missing registry counts as already unregistered.
    EXPECT_EQ(RunMicwell("--unregister").exitCode, 0);
  }
}

TEST_F(Micwell, TheProgramFindsThePackagedDriverThroughTheSystemRegistry) {
  ::setenv("VQTTS_SYSROOT", sysroot.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", folder.Path("config").c_str(), 1);
  ::setenv("VQTTS_NO_LOCAL_CODEC", "1", 1);
  ASSERT_EQ(RunMicwell("--register").exitCode, 0);
  test::TRecordingReporter reporter;
  audiocompress codec;
  EXPECT_EQ(codec.OpenEncoder(), 0);
  // The system registry names the absolute path beside the program, and the codec loads that file.
  EXPECT_EQ(codec.DriverPath(), std::string(VQTTS_PROGRAM_DIR) + "/l3codecp.acm");
  EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(Micwell, RegisteringARegistryThatCannotBeWrittenFails) {
  ASSERT_TRUE(ForceFolders(SystemRegistry()));  // a folder where the file should be
  const MicwellRun run = RunMicwell("--register");
  EXPECT_EQ(run.exitCode, 1);
  // ReadRegistry rejects the directory, and the reason names the registry path.
  EXPECT_NE(run.err.find("Micwell: " + SystemRegistry()), std::string::npos) << run.err;
  // The folder still exists, so --unregister reaches ReadRegistry and fails too.
  EXPECT_EQ(RunMicwell("--unregister").exitCode, 1);
}

TEST(MicwellIni, RemoveIniValue) {
  struct Case {
    const char* text;
    const char* expected;
    bool valuesLeft;
  };
  // The fourth case matches "[S]" against "s", keeps the comment and "k=1" of [a], removes " k =
  // 2", and drops the CRs.
  const Case cases[] = {
      {"", "", false},
      {"[s]\nK=1\n", "[s]\n", false},
      {"[s]\nk=1\nx=2\n[t]\nk=3\n", "[s]\nx=2\n[t]\nk=3\n", true},
      {"[a]\r\nk=1\r\n[S]\r\n;k=comment\r\n k = 2\r\n", "[a]\nk=1\n[S]\n;k=comment\n", true},
      {"; only a comment\n[s]\nk=1\n", "; only a comment\n[s]\n", false},
  };
  for (const Case& c : cases) {
    const std::string out = micwell::RemoveIniValue(c.text, "s", "k");
    EXPECT_EQ(out, c.expected) << c.text;
    EXPECT_EQ(micwell::HasIniValues(out), c.valuesLeft) << c.text;
  }
}

TEST(MicwellIni, SetIniValue) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The last case shows that only the first of two duplicate keys is replaced.
  const Case cases[] = {
      {"", "[S]\nk=v\n"},
      {"[s]\nK=old\n", "[s]\nk=v\n"},
      {"[a]\nk=1\n[s]\nx=2\n\n[b]\n", "[a]\nk=1\n[s]\nx=2\nk=v\n\n[b]\n"},
      {"[s]\n;k=comment\n", "[s]\n;k=comment\nk=v\n"},
      {"[s]\nk=1\nk=2\n", "[s]\nk=v\nk=2\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(micwell::SetIniValue(c.text, "S", "k", "v"), c.expected) << c.text;
}

}  // namespace
}  // namespace vqtts
