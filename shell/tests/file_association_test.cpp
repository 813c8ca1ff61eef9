/*
 * Checks the per-user registration of the .vqtts document type. It covers the type identifier, the
 * quoting of the program path into a desktop entry's Exec line, and the refusal of values with
 * line breaks. RegisterFileType is run against temporary folders to see it write a MIME package
 * and a desktop entry, skip both when a system entry already starts this program, skip the entry
 * when the program file is missing, and report a failure in Error while the other steps still run.
 * Tests that change PATH or XDG_DATA_DIRS restore or unset them before they end.
 */
#include "shell/file_association.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

// Reads a whole file as text. A failed read is recorded as a test failure naming the path.
std::string Read(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(path, text)) << path;
  return text;
}

// A stand-in program file in its own folder.
std::string MakeProgram(const test::TTempFolder& folder, const std::string& name) {
  const std::string path = folder.Path(name);
  // An executable shell stub is enough here: the tests need a program file at the path, not a
  // working program.
  EXPECT_TRUE(WriteWholeFile("#!/bin/sh\n", path));
  ::chmod(path.c_str(), 0755);
  return path;
}

// The identifier is the program's base name, with any .exe dropped, plus .vqtts, whatever folder
// it lies in: /opt/vqtts/VQTTS.exe gives VQTTS.vqtts.
TEST(FileAssociation, Identifier) {
  EXPECT_EQ(FileTypeIdentifier("/opt/vqtts/VQTTS"), "VQTTS.vqtts");
  EXPECT_EQ(FileTypeIdentifier("/opt/vqtts/VQTTS.exe"), "VQTTS.vqtts");
  EXPECT_EQ(FileTypeIdentifier("VQTTS"), "VQTTS.vqtts");
}

struct QuoteCase {
  const char* argument;
  const char* quoted;
};

// Each argument comes back in double quotes, with ", `, $ and backslash escaped by a backslash and
// % doubled. A path therefore cannot close the quotes, expand a variable or run a command, and
// cannot form a field code such as %f; the third case keeps an embedded rm command inside the
// quotes.
TEST(FileAssociation, ExecArgumentsCannotBreakOut) {
  const QuoteCase cases[] = {
      {"/opt/vqtts/VQTTS", "\"/opt/vqtts/VQTTS\""},
      {"/a b/VQTTS", "\"/a b/VQTTS\""},
      {"/x\"; rm -rf ~; \"/VQTTS", "\"/x\\\"; rm -rf ~; \\\"/VQTTS\""},
      {"/$HOME/`id`/VQTTS", "\"/\\$HOME/\\`id\\`/VQTTS\""},
      {"/100%/%f", "\"/100%%/%%f\""},
      {"/back\\slash", "\"/back\\\\slash\""},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(QuoteExecArgument(c.argument), c.quoted) << c.argument;
}

TEST(FileAssociation, DesktopEntryEscapesTheValueAndRefusesControlCharacters) {
  const std::string entry = DesktopEntryText("/back\\slash/VQTTS", "/p/vqtts.ico");
  // The quoted argument's backslash pair is doubled again at the value level.
  EXPECT_NE(entry.find("Exec=\"/back\\\\\\\\slash/VQTTS\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=/p/vqtts.ico\n"), std::string::npos);
  EXPECT_NE(entry.find("MimeType=application/x-vqtts;\n"), std::string::npos);
  // A newline in either the program path or the icon path makes the whole result empty, so no
  // extra key or group can enter the file.
  EXPECT_EQ(DesktopEntryText("/a\nExec=evil/VQTTS", ""), "");
  EXPECT_EQ(DesktopEntryText("/a/VQTTS", "/i\n[Desktop Action x]"), "");
  // An empty icon path leaves out the Icon key altogether.
  EXPECT_EQ(DesktopEntryText("/a/VQTTS", "").find("Icon="), std::string::npos);
}

// Registers against a temporary home three times: the first run writes both files, the second
// finds them in place, and the third, after an icon appears, rewrites the entry.
TEST(FileAssociation, WritesPackageAndEntryOnceAndRefreshesTheCaches) {
  test::TTempFolder program;
  test::TTempFolder home;
  const std::string exe = MakeProgram(program, "VQTTS");
  FileTypeRegistration_Struct first = RegisterFileType(exe, home.Path());
  EXPECT_EQ(first.Error, "");
  EXPECT_TRUE(first.Changed);
  // Both paths follow the data home: the package goes to mime/packages/<name>-vqtts.xml and the
  // entry to applications/<name>.desktop.
  EXPECT_EQ(first.MimePackagePath, home.Path("mime/packages/VQTTS-vqtts.xml"));
  EXPECT_EQ(first.DesktopEntryPath, home.Path("applications/VQTTS.desktop"));
  EXPECT_NE(Read(first.MimePackagePath).find("<glob pattern=\"*.vqtts\"/>"), std::string::npos);
  const std::string entry = Read(first.DesktopEntryPath);
  EXPECT_NE(entry.find("Exec=\"" + exe + "\" %f\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Icon="), std::string::npos);  // no vqtts.ico beside the program

  // The real cache tools, when the machine has them, make the type known.
  if (first.MimeCacheRefreshed) {
    EXPECT_TRUE(FileExists(home.Path("mime/mime.cache")));
    const std::string globs = Read(home.Path("mime/globs2"));
    EXPECT_NE(globs.find("application/x-vqtts:*.vqtts"), std::string::npos) << globs;
  }
  if (first.DesktopCacheRefreshed) {
    const std::string apps = Read(home.Path("applications/mimeinfo.cache"));
    EXPECT_NE(apps.find("application/x-vqtts=VQTTS.desktop;"), std::string::npos) << apps;
  }

  // Nothing to do on the next start.
  const FileTypeRegistration_Struct again = RegisterFileType(exe, home.Path());
  EXPECT_EQ(again.Error, "");
  // When the first run refreshed the MIME cache, the repeat run reports no change; when it did
  // not, the repeat run still reports Changed.
  EXPECT_EQ(again.Changed, !first.MimeCacheRefreshed);  // without the tools there is never a cache

  // An icon next to the program joins the entry at the next start.
  ASSERT_TRUE(WriteWholeFile("icon", program.Path("vqtts.ico")));
  // The new vqtts.ico beside the program counts as a change and enters the entry as an Icon key
  // with its full path.
  const FileTypeRegistration_Struct withIcon = RegisterFileType(exe, home.Path(), false);
  EXPECT_TRUE(withIcon.Changed);
  EXPECT_NE(Read(withIcon.DesktopEntryPath).find("Icon=" + program.Path("vqtts.ico") + "\n"),
            std::string::npos);
}

// An installed package's entry for the program, in a system data folder.
void WriteSystemEntry(const test::TTempFolder& system, const std::string& text) {
  ASSERT_TRUE(ForceFolders(system.Path("applications")));
  ASSERT_TRUE(WriteWholeFile(text, system.Path("applications/VQTTS.desktop")));
}

// Puts symlinks to this program and to another one first on PATH. It then checks which Exec lines
// count as starting this program: a bare name that resolves through PATH to this file, or the
// quoted full path. Another program, an unknown name, an empty Exec and a missing entry do not
// count.
TEST(FileAssociation, SystemEntryCountsOnlyWhenItStartsThisProgram) {
  test::TTempFolder program;
  test::TTempFolder system;
  test::TTempFolder bin;
  const std::string exe = MakeProgram(program, "VQTTS");
  const std::string other = MakeProgram(program, "Other");
  ASSERT_EQ(::symlink(exe.c_str(), bin.Path("vqtts").c_str()), 0);
  ASSERT_EQ(::symlink(other.c_str(), bin.Path("other").c_str()), 0);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.Path("") + ":" + path).c_str(), 1);
  struct Case {
    const char* exec;  // the Exec line of the [Desktop Entry] group; nullptr: no entry
    bool starts;
  };
  const std::string quoted = "Exec=" + QuoteExecArgument(exe) + " %f";
  const Case cases[] = {
      {"Exec=vqtts %F", true},  {quoted.c_str(), true},
      {"Exec=other %F", false}, {"Exec=no-such-program %F", false},
      {"Exec=", false},         {nullptr, false},
  };
  const std::vector<std::string> folders{system.Path("")};
  for (const Case& c : cases) {
    ::unlink(system.Path("applications/VQTTS.desktop").c_str());
    if (c.exec != nullptr)
      WriteSystemEntry(system, "[Desktop Entry]\nName=x\n" + std::string(c.exec) + "\n");
    EXPECT_EQ(SystemStartsProgram(exe, folders), c.starts) << (c.exec ? c.exec : "no entry");
  }
  // Only the main group's Exec counts.
  WriteSystemEntry(system, "[Desktop Entry]\nExec=other\n[Desktop Action New]\nExec=vqtts -n\n");
  EXPECT_FALSE(SystemStartsProgram(exe, folders));
  ::setenv("PATH", path.c_str(), 1);
}

// A system data folder whose entry starts the program sets System and leaves the home untouched,
// without even creating the mime or applications folders.
TEST(FileAssociation, NothingPerUserWhenTheSystemRegistersTheProgram) {
  test::TTempFolder program;
  test::TTempFolder system;
  test::TTempFolder home;
  const std::string exe = MakeProgram(program, "VQTTS");
  WriteSystemEntry(system, "[Desktop Entry]\nType=Application\nExec=\"" + exe + "\" %F\n");
  ::setenv("XDG_DATA_DIRS", ("/nonexistent:" + system.Path("")).c_str(), 1);
  // XDG_DATA_DIRS is split on colons, in order, and a folder that does not exist is still kept.
  EXPECT_EQ(SystemDataFolders(), (std::vector<std::string>{"/nonexistent", system.Path("")}));
  const FileTypeRegistration_Struct result = RegisterFileType(exe, home.Path());
  EXPECT_TRUE(result.System);
  EXPECT_FALSE(result.Changed);
  EXPECT_FALSE(FolderExists(home.Path("mime")));
  EXPECT_FALSE(FolderExists(home.Path("applications")));
  ::unsetenv("XDG_DATA_DIRS");
  // With the variable unset, the two default folders /usr/local/share and /usr/share are used, in
  // that order.
  EXPECT_EQ(SystemDataFolders(), (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

// Without a program file at the given path, the MIME package is still written, but no desktop
// entry is made and no applications folder is created.
TEST(FileAssociation, NoEntryWithoutTheProgramFile) {
  test::TTempFolder home;
  const FileTypeRegistration_Struct result =
      RegisterFileType(home.Path("gone/VQTTS"), home.Path(), false);
  EXPECT_TRUE(FileExists(result.MimePackagePath));
  EXPECT_EQ(result.DesktopEntryPath, "");
  EXPECT_FALSE(FolderExists(home.Path("applications")));
}

TEST(FileAssociation, FailuresAreReportedNotFatal) {
  test::TTempFolder program;
  test::TTempFolder home;
  const std::string exe = MakeProgram(program, "VQTTS");
  // A plain file named mime stands where the folder must go, so writing the package fails.
  ASSERT_TRUE(WriteWholeFile("not a folder", home.Path("mime")));
  const FileTypeRegistration_Struct result = RegisterFileType(exe, home.Path(), false);
  EXPECT_NE(result.Error, "");
  EXPECT_TRUE(FileExists(result.DesktopEntryPath));  // the rest still happened
  // An empty data home is refused up front with its own message.
  EXPECT_EQ(RegisterFileType(exe, "", false).Error, "no per-user data folder");
}

}  // namespace
}  // namespace vqtts
