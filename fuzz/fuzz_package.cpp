// Packages from hostile bytes: the entry list, then every entry extracted into a scratch root
// (nothing may land outside it).
#include <cstdint>
#include <string>

#include <stdlib.h>

#include "Common/file_utils.h"
#include "storage/package.h"

namespace {

// Makes one private folder under /tmp on first use; if mkdtemp fails, a fixed folder name is used
// instead.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/vqtts-fuzz-package-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp/vqtts-fuzz-package");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every run reuses the same three paths: the input written as a package file, the extraction
  // root and a scratch folder.
  const std::string path = Folder() + "/input.zid", root = Folder() + "/root",
                    scratch = Folder() + "/scratch";
  vqtts::ForceFolders(root);
  vqtts::ForceFolders(scratch);
  if (!vqtts::WriteWholeFile(std::string_view(reinterpret_cast<const char*>(data), size), path)) {
    return 0;
  }
  vqtts::FCompFileData_Struct package;
  if (vqtts::OpenPackage(package, path)) {
    // At most 16 entries are extracted, whatever count the package reports.
    for (int i = 0; i < vqtts::EntryCount(package) && i < 16; ++i) {
      std::string target;
      vqtts::ExtractEntry(package, i, root, scratch, target);
    }
  }
  // ClosePackage is called whether or not opening succeeded, and the root tree is deleted before
  // the next run.
  vqtts::ClosePackage(package);
  vqtts::DeleteFolderTree(root, false);
  return 0;
}
