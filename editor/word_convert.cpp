/*
 * Converts a document to a Word 97 .doc file by running an external office program without a
 * shell. FindProgram resolves the configured program name through PATH, and OfficeAvailable only
 * asks whether that lookup succeeds. WordSaveAs makes a scratch folder with a separate profile
 * folder and output folder, runs the converter there under RunWithTimeLimit, and copies the .doc
 * it produced over the target with CopyIntoPlace. The error text is set to the failure text before
 * the first step that can fail, so each later false return reports it; it is cleared only on
 * success.
 */
#include "editor/word_convert.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Common/file_utils.h"
#include "Common/replacing_file.h"
#include "Common/scratch_folder.h"

extern char** environ;

namespace vqtts {
namespace {

// Requires a regular file that this process may execute, so a directory with its execute bit set
// is never chosen.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's full path, or empty.
std::string FindProgram(const std::string& program) {
  if (program.empty()) return {};
  // A name containing a slash is checked as given and never searched for in PATH.
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t at = 0;
  // The `<=` also visits the empty segment after a final colon; an empty segment means the current
  // folder, so "/usr/bin::/bin" tries "/usr/bin", "." and "/bin" in that order.
  while (at <= folders.size()) {
    std::size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > at ? folders.substr(at, end - at) : ".";
    const std::string candidate = folder + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    at = end + 1;
  }
  return {};
}

// A file URL for a local path, every byte outside the unreserved set percent-encoded.
std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return url;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  // If absolute() fails it yields an empty path and the input is kept; lexically_normal removes
  // "." and ".." without touching the file system.
  return absolute.empty() ? path : absolute.lexically_normal().string();
}


// Runs the program with arguments (no shell; nothing in them is interpreted) in its own process
// group with standard input and output on /dev/null; stops the whole group when it outlasts the
// time limit. True when it ended by itself with exit code 0.
bool RunWithTimeLimit(const std::string& program, const std::vector<std::string>& arguments,
                      int timeLimitSeconds) {
  // argv points into the caller's strings, which outlive the spawn; the const_cast only fits
  // posix_spawn's signature.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child lead a new group whose id is its pid, so kill(-child) reaches every
  // process in that group.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return false;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
  int status = 0;
  for (;;) {
    // Polls without blocking every 50 ms so the deadline can be checked; EINTR just retries.
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) return false;
    // On timeout the whole group is killed and the child is reaped before reporting failure.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Helpers LibreOffice may have left behind in the group go too.
  ::kill(-child, SIGKILL);
  // Death by a signal or a nonzero exit code both count as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CopyIntoPlace(const std::string& from, const std::string& target) {
  std::string bytes;
  // An unreadable or empty output file counts as failure, so no zero-byte result is written to the
  // target.
  if (!ReadWholeFile(from, bytes) || bytes.empty()) return false;
  TReplacingFile file;
  if (!file.Open(target)) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (file.Stream().Write({data, bytes.size()}) != bytes.size()) return false;
  return file.Commit();
}

}  // namespace

bool OfficeAvailable(const TOfficeSettings& settings) { return !FindProgram(settings.Program).empty(); }

bool WordSaveAs(const std::string& source, const std::string& target, int format,
                std::string& error, const TOfficeSettings& settings) {
  const std::string program = FindProgram(settings.Program);
  if (program.empty()) {
    error = kWordMissingText;
    return false;
  }
  error = kWordFailedText;
  // Only kWordDocumentFormat is supported; other formats fail with the failure text.
  if (format != kWordDocumentFormat) return false;
  const TScratchFolder scratch("vqtts-office-");
  if (scratch.Path().empty()) return false;
  const std::string profile = scratch.Path() + "profile";
  const std::string out = scratch.Path() + "out";
  if (!ForceFolders(out)) return false;

  // An absolute source path can never be taken for an option.
  const std::string input = AbsolutePath(source);
  const std::vector<std::string> arguments = {
      "--headless", "--norestore", "--nologo", "--nolockcheck",
      "-env:UserInstallation=" + FileUrl(profile),
      "--convert-to", "doc:MS Word 97", "--outdir", out, input};
  if (!RunWithTimeLimit(program, arguments, settings.TimeLimitSeconds)) return false;

  // The converter names its output after the source's stem, e.g. "/home/a/report.html" becomes
  // "out/report.doc".
  const std::string stem = std::filesystem::path(input).stem().string();
  if (!CopyIntoPlace(out + "/" + stem + ".doc", target)) return false;
  error.clear();
  return true;
}

}  // namespace vqtts
