/*
 * Picks and prepares the folder where the program keeps its per-user data. UserDataHome and
 * UserConfigHome read XDG locations from the environment through XdgHome. ChooseDataFolder turns
 * the program folder and a data home into a data folder path ending in '/'. PrepareDataFolder then
 * creates the layout under that folder and copies the program's SysRes/ seed in through CopySeed,
 * leaving files already present alone. The expected order is to choose the folder first, then
 * prepare it.
 */
#include "shell/data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Common/file_utils.h"

namespace vqtts {

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string folder) {
  // Appends '/' only when it is missing, so "" becomes "/" and "a/" stays "a/"; callers can then
  // join names without checking.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Copies the files of seed into target, recursively, skipping those target already has.
void CopySeed(const fs::path& seed, const fs::path& target, std::string& error) {
  std::error_code ec;
  // A listing error ends the loop without a report; only failed copies reach error.
  for (fs::directory_iterator it(seed, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path to = target / it->path().filename();
    std::error_code kind;
    // Symlinked folders are not entered, so a link cycle in the seed cannot recurse. A symlink to
    // a file still passes is_regular_file below, which follows links.
    if (it->is_directory(kind) && !it->is_symlink(kind)) {
      fs::create_directories(to, kind);
      CopySeed(it->path(), to, error);
    } else if (it->is_regular_file(kind)) {
      // symlink_status also sees a dangling link at the destination, so such a name is skipped
      // rather than written through.
      if (fs::exists(fs::symlink_status(to, kind))) continue;
      std::error_code copy;
      fs::copy_file(it->path(), to, fs::copy_options::skip_existing, copy);
      // Only the first failure is kept in error; later ones are dropped and the walk goes on.
      if (copy && error.empty())
        error = "cannot copy " + it->path().string() + ": " + copy.message();
    }
  }
}

// $variable when it is an absolute path, else $HOME + underHome; no trailing '/'.
std::string XdgHome(const char* variable, const char* underHome) {
  auto trimmed = [](std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  };
  // Trailing slashes are stripped but a lone "/" is kept, so "/x/data//" gives "/x/data".
  if (const char* xdg = std::getenv(variable); xdg != nullptr && xdg[0] == '/') return trimmed(xdg);
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    const std::string base = trimmed(home);
    // With HOME="/" the base becomes empty, so the result is "/.local/share" rather than
    // "//.local/share".
    return (base == "/" ? std::string() : base) + underHome;
  }
  return {};
}

}  // namespace

std::string UserDataHome() { return XdgHome("XDG_DATA_HOME", "/.local/share"); }

std::string UserConfigHome() { return XdgHome("XDG_CONFIG_HOME", "/.config"); }

std::string ChooseDataFolder(const std::string& programFolder, const std::string& dataHome) {
  const std::string program = WithSlash(programFolder);
  // When LocalDebug.i lies beside the program, the program folder is the data folder even if a
  // data home exists.
  if (dataHome.empty() || FileExists(program + std::string(kLocalDebugFileName))) return program;
  return WithSlash(dataHome) + "Quillmere/VQTTS/";
}

bool PrepareDataFolder(const std::string& dataFolder, const std::string& programFolder,
                       std::string& error) {
  error.clear();
  const std::string data = WithSlash(dataFolder);
  // The empty first entry creates the data folder itself before its subfolders.
  for (const std::string_view sub : {std::string_view(), kSysResFolderName, kMusicFolderName,
                                     kTempFolderName, kDemoFolderName}) {
    const std::string folder = data + std::string(sub);
    if (!ForceFolders(folder)) {
      error = "cannot create the folder " + folder;
      return false;
    }
  }
  const fs::path seed = fs::path(WithSlash(programFolder) + std::string(kSysResFolderName));
  std::error_code ec;
  // With LocalDebug.i the data folder is the program folder: the seed is already in place.
  if (fs::equivalent(seed, fs::path(data + std::string(kSysResFolderName)), ec)) return true;
  if (fs::is_directory(seed, ec))
    CopySeed(seed, fs::path(data + std::string(kSysResFolderName)), error);
  // The result stays true even when seed files failed to copy; error then names the first of them.
  return true;
}

}  // namespace vqtts
