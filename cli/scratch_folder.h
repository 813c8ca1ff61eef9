#pragma once
// Folders a command works with: a private scratch folder for one run (pictures a document writes
// while it is read, intermediate files) and the program folder's system resources.

#include <string>

#include "Common/file_utils.h"
#include "Common/scratch_folder.h"

namespace vqtts::cli {

using vqtts::TScratchFolder;

// The program folder's "SysRes/" (clip icons, paper templates), with the trailing '/'.
inline std::string SystemResourceFolder() { return ProgramFolder() + "/SysRes/"; }

}  // namespace vqtts::cli
