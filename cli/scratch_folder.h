#pragma once
// Folders a command works with: a private scratch folder for one run (pictures a document writes
// while it is read, intermediate files), and the program folder's system resources.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Common/file_utils.h"

namespace vqtts::cli {

// Created in the temporary folder, removed with everything in it. Path() ends with '/'; it is
// empty when no folder could be made.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::error_code ignored;
    std::string pattern =
        (std::filesystem::temp_directory_path(ignored) / "vqtts-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern + "/";
  }
  ~TScratchFolder() {
    if (!m_path.empty()) DeleteFolderTree(m_path, true);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// The program folder's "SysRes/" (clip icons, paper templates), with the trailing '/'.
inline std::string SystemResourceFolder() { return ProgramFolder() + "/SysRes/"; }

}  // namespace vqtts::cli
