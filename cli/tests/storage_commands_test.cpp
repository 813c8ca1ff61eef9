// info, build, upgrade, pack and unpack, run as the real program.
#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"
#include "storage/document_container.h"
#include "storage/package.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

// Single quotes keep each path as one shell word.
std::string Q(const std::string& path) { return "'" + path + "'"; }

// A 16-bit mono PCM WAV of `samples` samples at `rate`.
std::string Wav(int rate, int samples, int channels = 1) {
  // Writes a 44-byte RIFF header followed by the samples. For Wav(22050, 1000) the data is 2000
  // bytes, the RIFF size 2036 and the file 2044 bytes. put32 and put16 append a value's bytes in
  // host order. Samples are i * 7 cut to 16 bits, so the data is not silence. With 2 channels each
  // frame takes 4 bytes, which doubles the byte rate and block align.
  std::string wav = "RIFF";
  auto put32 = [&](std::uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](std::uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t data = static_cast<std::uint32_t>(samples * 2 * channels);
  put32(36 + data);
  wav += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(static_cast<std::uint16_t>(channels));
  put32(static_cast<std::uint32_t>(rate));
  put32(static_cast<std::uint32_t>(rate * 2 * channels));
  put16(static_cast<std::uint16_t>(2 * channels));
  put16(16);
  wav += "data";
  put32(data);
  for (int i = 0; i < samples * channels; ++i) put16(static_cast<std::uint16_t>(i * 7));
  return wav;
}

class StorageCommands : public testing::Test {
 protected:
  std::string P(const std::string& name) { return folder.Path(name); }
  // An ASSERT failing here returns from this helper only, not from the test.
  void Write(const std::string& name, std::string_view bytes) {
    ASSERT_TRUE(WriteWholeFile(bytes, P(name)));
  }
  test::TTempFolder folder;
};

// The page names resource 7 as audio, 3 as music and 4 as a picture. Resource 9, the MP3, is given
// but not used on the page, and build names it. info shows the resources renumbered: audio first,
// then music, then pictures, with the page rewritten to audioimg_1. Sizes: 1000 samples give 2000
// bytes, the 1600 samples at 16 kHz come out as 8820 bytes at 22050 Hz instead of 3200, and the
// GIF keeps its 6 bytes.
TEST_F(StorageCommands, BuildThenInfo) {
  Write("page.html",
        "<P>M: Hi <img name=\"audioimg_7\"> <img name=\"musicimg_3\"> <img name=\"gifimg_4\"></P>");
  Write("a.wav", Wav(22050, 1000));
  Write("b.wav", Wav(16000, 1600));
  // One MPEG-2 Layer III frame head, 22050 Hz, mono, and a little payload.
  Write("c.mp3", std::string("\xFF\xF3\x40\xC4", 4) + std::string(100, '\0'));
  Write("p.gif", "GIF89a");
  const CliRun build =
      RunCli("build " + Q(P("doc.vqtts")) + " --html " + Q(P("page.html")) + " --resource 7=" +
             Q(P("a.wav")) + " --resource 3=" + Q(P("b.wav")) + " --resource 4=" + Q(P("p.gif")) +
             " --resource 9=" + Q(P("c.mp3")));
  EXPECT_EQ(build.exitCode, 0) << build.out;
  EXPECT_NE(build.out.find("resource 9"), std::string::npos) << "the unused clip is named";

  const CliRun info = RunCli("info " + Q(P("doc.vqtts")) + " --json");
  ASSERT_EQ(info.exitCode, 0) << info.out;
  // Audio first, then music, then pictures; 1600 samples at 16 kHz spread to 22050 Hz with room.
  EXPECT_NE(info.out.find("\"save_count\":1,\"last_saved\":\"20"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"resources\":[{\"id\":1,\"encoding\":\"WAV22K1C16B\",\"size\":2000},"
                          "{\"id\":2,\"encoding\":\"WAV22K1C16B\",\"size\":8820},"
                          "{\"id\":3,\"encoding\":\"GifImg\",\"size\":6}]"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("name=\\\"audioimg_1\\\" ondblclick="), std::string::npos) << info.out;

  const CliRun text = RunCli("info " + Q(P("doc.vqtts")));
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("save count: 1"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("GifImg"), std::string::npos) << text.out;

  Write("mp3.html", "<img name=\"audioimg_1\">");
  // A lone MP3 clip stays MP3, shown with the encoding MP322K1C16B.
  EXPECT_EQ(RunCli("build " + Q(P("m.vqtts")) + " --html " + Q(P("mp3.html")) + " --resource 1=" +
                   Q(P("c.mp3")))
                .exitCode,
            0);
  EXPECT_NE(RunCli("info " + Q(P("m.vqtts"))).out.find("MP322K1C16B"), std::string::npos);
}

// Each refused clip ends with 1 and leaves no x.vqtts behind: a stereo WAV, a 44100 Hz WAV, a
// stereo MP3 or a missing file. The loop's argument mistakes end with 2: a missing --html value,
// resource id 0, a .txt resource, the same id twice, pack level 10 or a missing destination. An
// HTML page is not a document, so info on it ends with 1.
TEST_F(StorageCommands, BuildRefusesWhatAClipCannotBe) {
  Write("page.html", "<img name=\"audioimg_1\">");
  Write("stereo.wav", Wav(22050, 100, 2));
  Write("rate.wav", Wav(44100, 100));
  Write("stereo.mp3", std::string("\xFF\xF3\x40\x04", 4) + std::string(100, '\0'));
  for (const char* file : {"stereo.wav", "rate.wav", "stereo.mp3", "missing.wav"}) {
    const CliRun run = RunCli("build " + Q(P("x.vqtts")) + " --html " + Q(P("page.html")) +
                              " --resource 1=" + Q(P(file)));
    EXPECT_EQ(run.exitCode, 1) << file << run.out;
    EXPECT_FALSE(FileExists(P("x.vqtts")));
  }
  for (const char* arguments :
       {"build", "build x.vqtts", "build x.vqtts --html", "build x.vqtts --html h --resource 0=a.wav",
        "build x.vqtts --html h --resource 1=a.txt", "build x.vqtts --html h --resource 1=a.wav --resource 1=b.wav",
        "info", "info a b", "upgrade", "pack onlyone", "pack a b --level 10", "unpack a"}) {
    EXPECT_EQ(RunCli(arguments).exitCode, 2) << arguments;
  }
  EXPECT_EQ(RunCli("info " + Q(P("page.html"))).exitCode, 1);
}

// A notice comes only past 300 s: 301 s at 22050 Hz is cut to 300 * 22050 * 2 = 13230000 bytes.
// 290 s at 16000 Hz stays under the limit and gets no notice, and neither does 10 s.
TEST_F(StorageCommands, BuildSaysWhenItCutsAClipToThreeHundredSeconds) {
  Write("page.html", "<p><img name=\"audioimg_1\"></p>");
  struct Case {
    int rate;
    int seconds;
    const char* notice;  // null: none
  };
  const Case cases[] = {
      {22050, 301, "is 301.0 s long; a clip holds at most 300 s, the rest is left out"},
      {16000, 290, nullptr},
      {22050, 10, nullptr},
  };
  for (const Case& c : cases) {
    Write("clip.wav", Wav(c.rate, c.rate * c.seconds));
    const CliRun build = RunCli("build " + Q(P("doc.vqtts")) + " --html " + Q(P("page.html")) +
                                " --resource 1=" + Q(P("clip.wav")));
    EXPECT_EQ(build.exitCode, 0) << build.out;
    if (c.notice != nullptr) {
      EXPECT_NE(build.out.find(c.notice), std::string::npos) << build.out;
      EXPECT_NE(RunCli("info " + Q(P("doc.vqtts"))).out.find("13230000 bytes"), std::string::npos);
    } else {
      EXPECT_EQ(build.out.find("left out"), std::string::npos) << build.out;
    }
  }
}

// The help text ends with 0 and warns that the password gives no protection.
TEST_F(StorageCommands, PackHelpSaysThePasswordDoesNotProtect) {
  const CliRun help = RunCli("pack --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("the password does not protect it"), std::string::npos) << help.out;
}

// upgrade walks the folder and its subfolders. The old text script and gbk.vqtts are upgraded in
// place, the saved document is left as it is, and notes.txt is not reported. The upgraded script
// then shows its 美男 mark as HTML. On the second run bad.vqtts fails and makes the exit code 1,
// while old.vqtts is now reported as already a document.
TEST_F(StorageCommands, UpgradeConvertsTextAndReportsEachFile) {
  ASSERT_TRUE(ForceFolders(P("lib/sub")));
  Write("lib/old.vqtts", "<美男>Hello</>");
  Write("lib/sub/gbk.vqtts", "\xC3\xC0\xC4\xD0");
  Write("lib/notes.txt", "not a document and not listed");
  {
    TVQTTSRes document;
    ASSERT_TRUE(document.SaveToFile(u"new", P("lib/new.vqtts")));
  }
  CliRun run = RunCli("upgrade " + Q(P("lib")));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("lib/old.vqtts: upgraded"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("lib/sub/gbk.vqtts: upgraded"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("lib/new.vqtts: already a document"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("notes"), std::string::npos);
  EXPECT_NE(RunCli("info " + Q(P("lib/old.vqtts")) + " --json").out.find("美男</span>&gt;Hello"),
            std::string::npos);

  Write("lib/bad.vqtts", std::string("\x01\0\x02", 3));
  run = RunCli("upgrade " + Q(P("lib")));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("lib/bad.vqtts: failed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("lib/old.vqtts: already a document"), std::string::npos) << run.out;
}

// Packing keeps the folder layout and the Chinese names. unpack counts the entries, and the 50000
// bytes come back unchanged. The hand-made package gives escape.txt the folder ..\..\, which
// unpack refuses while fine.txt still lands. escape.txt must not appear two levels up, in the
// temporary folder. A missing package ends with 1.
TEST_F(StorageCommands, PackAndUnpack) {
  ASSERT_TRUE(ForceFolders(P("src/对话")));
  Write("src/对话/一.vqtts", std::string(50000, 'x'));
  Write("src/top.txt", "top");
  CliRun run = RunCli("pack " + Q(P("src")) + " " + Q(P("out.zid")) + " --level 8 --password pw");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  run = RunCli("unpack " + Q(P("out.zid")) + " " + Q(P("dst")));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("[2/2] 一.vqtts"), std::string::npos) << run.out;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(P("dst/对话/一.vqtts"), bytes));
  EXPECT_EQ(bytes, std::string(50000, 'x'));

  // A package with an entry that tries to climb out: that entry fails, the others land.
  std::vector<PackageItem_Struct> items = {{P("src/top.txt"), "..\\..\\", "escape.txt"},
                                           {P("src/top.txt"), "", "fine.txt"}};
  std::string error;
  ASSERT_TRUE(WritePackage(P("bad.zid"), items, PackageOptions_Struct{}, error)) << error;
  run = RunCli("unpack " + Q(P("bad.zid")) + " " + Q(P("deep/dst")));
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("failed: escape.txt: entry folder leaves the extraction root"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(FileExists(P("deep/dst/fine.txt")));
  EXPECT_FALSE(FileExists(P("escape.txt")));
  EXPECT_EQ(RunCli("unpack " + Q(P("missing.zid")) + " " + Q(P("d"))).exitCode, 1);
}

}  // namespace
}  // namespace vqtts
