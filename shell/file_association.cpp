/*
 * Registers the .vqtts document type with the desktop for the current user by writing a MIME
 * package and a desktop entry under the user's data home. RegisterFileType first asks
 * SystemStartsProgram whether a system folder's desktop entry already starts this same executable.
 * That check parses Exec with DesktopEntryExec and ExecProgram and compares canonical paths; on a
 * match nothing is written. Otherwise it builds the texts with MimePackageText and
 * DesktopEntryText and writes each through WriteIfDifferent only when its content changed. When
 * asked, it then runs the cache tools through RunTool, which finds them with FindOnPath and spawns
 * them without a shell.
 */
#include "shell/file_association.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Common/file_utils.h"
#include "Common/replacing_file.h"

// posix_spawn is given this process's environment, so the tools see the same variables.
extern char** environ;

namespace vqtts {

namespace fs = std::filesystem;

namespace {

bool HasControlCharacters(std::string_view text) {
  for (const char c : text) {
    // Catches bytes 0x00 to 0x1F and 0x7F; bytes of multi-byte UTF-8 sequences are 0x80 or above
    // and pass.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A desktop entry string value: backslashes doubled (the other escapes need control characters,
// which never get here).
std::string EscapeValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Each backslash is written twice; every other byte is copied as is.
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // A path without '/' is taken to lie in the current folder.
  return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash));
}

// Writes text to path unless the file already holds exactly that. True when it was written.
bool WriteIfDifferent(const std::string& path, const std::string& text, std::string& error) {
  std::string current;
  // A readable file that already holds the same text is left untouched and reported as unchanged,
  // so no cache refresh follows. A file that cannot be read is rewritten.
  if (ReadWholeFile(path, current) && current == text) return false;
  if (!ForceFolders(FolderOf(path))) {
    // Only the first error is kept, so across both writes Error names the earliest failure.
    if (error.empty()) error = "cannot create the folder of " + path;
    return false;
  }
  TReplacingFile file;
  // Open, WriteAll and Commit must all succeed; any failure is reported with the file object's own
  // error text.
  if (!file.Open(path) || !file.Stream().WriteAll(text) || !file.Commit()) {
    if (error.empty()) error = "cannot write " + path + ": " + file.Error();
    return false;
  }
  return true;
}

// The tool's full path when PATH has it.
std::string FindOnPath(std::string_view tool) {
  const char* path = std::getenv("PATH");
  // With PATH unset, a fixed list is searched instead.
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    // Empty and relative entries are skipped, so the current folder is never searched.
    if (folder.empty() || folder.front() != '/') continue;
    const std::string candidate = std::string(folder) + "/" + std::string(tool);
    // The first executable match in PATH order wins.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs the tool with one argument and waits; its output is discarded. True when it exited with 0.
bool RunTool(std::string_view tool, const std::string& argument) {
  const std::string program = FindOnPath(tool);
  if (program.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // All three standard streams go to /dev/null, so the tool neither reads the program's input nor
  // writes to its terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv[0] is the full path, the single argument follows, and a null pointer ends the list.
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                          nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The file actions are destroyed right after the spawn, whether or not it succeeded.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // Waiting resumes when a signal interrupts it; any other waitpid failure counts as the tool
  // failing.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A tool killed by a signal fails as well as one that exits with a non-zero status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program an Exec value starts: its first argument, unquoted by the desktop entry rules.
std::string ExecProgram(std::string_view exec) {
  std::string program;
  // An unquoted value runs up to the first blank: "/usr/bin/vqtts %f" gives "/usr/bin/vqtts".
  if (exec.empty() || exec.front() != '"') return std::string(exec.substr(0, exec.find(' ')));
  for (std::size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
    // Inside quotes, a backslash makes the next character literal, so an escaped quote stays part
    // of the path.
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    program += exec[i];
  }
  return program;
}

// The Exec value of an entry's [Desktop Entry] group, with the value-level escapes undone.
std::string DesktopEntryExec(const std::string& text) {
  bool inGroup = false;
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may have no newline; taking the minimum with size turns npos into the text's
    // end.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // Every group header switches the state, so Exec keys in any other group are ignored.
    if (!line.empty() && line.front() == '[') inGroup = line == "[Desktop Entry]";
    if (!inGroup || !line.starts_with("Exec=")) continue;
    std::string value;
    // Skips the five characters of "Exec=" and undoes the value-level backslash escapes, the same
    // ones EscapeValue adds when writing.
    for (std::size_t i = 5; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    return value;
  }
  return {};
}

std::string RealPath(const std::string& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  // Any error, such as a missing file, gives an empty string; callers treat empty as no match.
  return error ? std::string() : real.string();
}

}  // namespace

std::vector<std::string> SystemDataFolders() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // An empty XDG_DATA_DIRS counts as unset; relative entries are dropped below.
  std::string_view list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
  std::vector<std::string> folders;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view folder = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
  }
  return folders;
}

bool SystemStartsProgram(const std::string& programPath, std::span<const std::string> dataFolders) {
  const std::string self = RealPath(programPath);
  // Without a canonical path for the program, no entry can match it.
  if (self.empty()) return false;
  const std::string identifier = FileTypeIdentifier(programPath);
  // Drops the six characters of ".vqtts": for /x/VQTTS the identifier is VQTTS.vqtts and the entry
  // name is VQTTS.desktop.
  const std::string entryName = identifier.substr(0, identifier.size() - 6) + ".desktop";
  for (const std::string& folder : dataFolders) {
    std::string text;
    if (!ReadWholeFile(folder + "/applications/" + entryName, text)) continue;
    std::string program = ExecProgram(DesktopEntryExec(text));
    // A bare program name is looked up on PATH; a name that cannot be found becomes empty and that
    // folder is skipped.
    if (!program.empty() && program.find('/') == std::string::npos) program = FindOnPath(program);
    // Canonical paths are compared, so symlinks and different spellings of the same file still
    // match.
    if (!program.empty() && RealPath(program) == self) return true;
  }
  return false;
}

std::string FileTypeIdentifier(std::string_view programPath) {
  std::string name = FileName(programPath);
  const std::size_t dot = name.rfind('.');
  // dot > 0 keeps names that begin with a dot whole: ".hidden" gives ".hidden.vqtts", while
  // "VQTTS.bin" gives "VQTTS.vqtts".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name + ".vqtts";
}

std::string MimePackageText() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
         std::string(kDocumentMimeType) +
         "\">\n"
         "    <comment>VQTTS listening script</comment>\n"
         "    <comment xml:lang=\"zh_CN\">青禾听力生成器文档</comment>\n"
         "    <glob pattern=\"*.vqtts\"/>\n"
         "    <magic priority=\"60\"><match type=\"string\" offset=\"0\" "
         "value=\"VQTTS***********\"/></magic>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

// For example, the argument a"b%c becomes "a\"b%%c", surrounding quotes included.
std::string QuoteExecArgument(std::string_view argument) {
  std::string out = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::string DesktopEntryText(std::string_view programPath, std::string_view iconPath) {
  // A desktop entry value cannot carry control characters, so such paths produce no entry at all.
  if (HasControlCharacters(programPath) || HasControlCharacters(iconPath)) return {};
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" +
      std::string(kApplicationTitle) +
      "\n"
      "GenericName=Listening test authoring\n"
      "Comment=听力测试脚本的编辑、朗读与音频生成\n"
      "Exec=" +
      EscapeValue(QuoteExecArgument(programPath)) + " %f\n";
  // The Icon key is left out when no icon path is given.
  if (!iconPath.empty()) text += "Icon=" + EscapeValue(iconPath) + "\n";
  text += "MimeType=" + std::string(kDocumentMimeType) +
          ";\n"
          "Terminal=false\n"
          "Categories=Education;Office;\n"
          "StartupWMClass=VQTTS\n";
  return text;
}

FileTypeRegistration_Struct RegisterFileType(const std::string& programPath,
                                             const std::string& dataHome, bool refresh) {
  FileTypeRegistration_Struct result;
  // A system entry that already starts this executable takes precedence; per-user copies would
  // only shadow it.
  if (SystemStartsProgram(programPath, SystemDataFolders())) {
    result.System = true;
    return result;
  }
  if (dataHome.empty()) {
    result.Error = "no per-user data folder";
    return result;
  }
  const std::string identifier = FileTypeIdentifier(programPath);
  // For /x/VQTTS the base is VQTTS, giving mime/packages/VQTTS-vqtts.xml and
  // applications/VQTTS.desktop.
  const std::string base = FileName(identifier.substr(0, identifier.size() - 6));
  const std::string mimeFolder = dataHome + "/mime";
  const std::string applications = dataHome + "/applications";
  result.MimePackagePath = mimeFolder + "/packages/" + base + "-vqtts.xml";
  bool mimeChanged = WriteIfDifferent(result.MimePackagePath, MimePackageText(), result.Error);
  // A package without its cache is not yet seen by the desktop.
  if (!FileExists(mimeFolder + "/mime.cache")) mimeChanged = true;

  bool desktopChanged = false;
  // Without the program file no entry is written, and DesktopEntryPath stays empty.
  if (FileExists(programPath)) {
    const std::string icon = FolderOf(programPath) + "/" + std::string(kDocumentIconName);
    const std::string entry =
        DesktopEntryText(programPath, FileExists(icon) ? icon : std::string());
    // Empty text here means the program path held control characters.
    if (entry.empty()) {
      if (result.Error.empty()) result.Error = "the program path cannot go into a desktop entry";
    } else {
      result.DesktopEntryPath = applications + "/" + base + ".desktop";
      desktopChanged = WriteIfDifferent(result.DesktopEntryPath, entry, result.Error);
    }
  }
  // Changed is also true when only mime.cache was missing.
  result.Changed = mimeChanged || desktopChanged;
  if (refresh) {
    // Each tool runs only for the folder whose content changed.
    if (mimeChanged) result.MimeCacheRefreshed = RunTool("update-mime-database", mimeFolder);
    if (desktopChanged)
      result.DesktopCacheRefreshed = RunTool("update-desktop-database", applications);
  }
  return result;
}

}  // namespace vqtts
