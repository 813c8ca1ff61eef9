#pragma once
// A private folder in the temporary folder for one piece of work (a command's run, a document
// conversion), removed with everything in it when done.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "Common/file_utils.h"

namespace vqtts {

class TScratchFolder {
 public:
  // The folder is named prefix followed by six random characters.
  explicit TScratchFolder(std::string_view prefix = "vqtts-") {
    std::error_code ignored;
    std::string pattern =
        (std::filesystem::temp_directory_path(ignored) / (std::string(prefix) + "XXXXXX"))
            .string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern + "/";
  }
  ~TScratchFolder() {
    if (!m_path.empty()) DeleteFolderTree(m_path, true);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  // Ends with '/'; empty when no folder could be made.
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace vqtts
