/*
 * Chooses the per-user data folder: the program folder when it holds the debug marker file,
 * otherwise a folder under XDG_DATA_HOME or under HOME.
 */
#include "Common/data_folder.h"

#include <cstdlib>

#include "Common/file_utils.h"

namespace vqtts {

std::string DefaultDataFolder() {
  const std::string programFolder = ProgramFolder() + "/";
  if (FileExists(programFolder + "LocalDebug.i")) return programFolder;
  std::string base;
  // Relative values are ignored and fall through to the next choice.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/share";
  } else {
    return programFolder;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/Quillmere/VQTTS/";
}

}  // namespace vqtts
