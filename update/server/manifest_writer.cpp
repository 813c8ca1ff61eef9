/*
 * Turns a release folder into the text of a first manifest.json. It walks root, or root/serverDir,
 * recursively and records each visible regular file as a wire-form folder plus a name. It rejects
 * folder or file names that IsPlainFileName refuses, and any name that occurs in two folders. It
 * sorts the files by folder, then name, and writes one JSON entry per file. An entry's "restart"
 * is 1 when the file starts with the ELF magic bytes and 2 otherwise. IsElf reads only those first
 * four bytes.
 */
#include "update/server/manifest_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/package.h"
#include "update/server/manifest.h"

namespace vqtts {
namespace {

namespace fs = std::filesystem;

// One file found by the walk: Folder and Name decide its place in the output and the duplicate
// check, and Program picks its "restart" value.
struct DraftFile_Struct {
  std::string Folder;  // wire form, "a\b"; empty at the top
  std::string Name;
  bool Program = false;
};

// A file shorter than four bytes, or one that cannot be opened, fails the read and counts as not a
// program.
bool IsElf(const fs::path& path) {
  static constexpr std::string_view kMagic = "\177ELF";
  std::ifstream file(path, std::ios::binary);
  char magic[4] = {};
  return file.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) == kMagic;
}

}  // namespace

bool DraftManifest(const std::string& root, const ManifestDraft_Struct& draft, std::string& json,
                   std::string& error) {
  // Empty means root itself; any other value must be one plain name, so top stays one level below
  // root.
  if (!draft.ServerDir.empty() && !IsPlainFileName(draft.ServerDir)) {
    error = "the server folder \"" + draft.ServerDir + "\" must be one plain folder name";
    return false;
  }
  const fs::path top = draft.ServerDir.empty() ? fs::path(root) : fs::path(root) / draft.ServerDir;
  std::error_code failure;
  if (!fs::is_directory(top, failure)) {
    error = top.string() + " is not a folder";
    return false;
  }
  std::vector<DraftFile_Struct> files;
  // One error_code serves the iterator, is_directory and is_regular_file, so the loop stops at the
  // first failure of any of them, and the check after the loop reports it.
  fs::recursive_directory_iterator it(top, failure), end;
  for (; !failure && it != end; it.increment(failure)) {
    const std::string name = it->path().filename().string();
    // Hidden files and folders (version control, editors' leftovers) are not part of a release.
    if (name.starts_with('.')) {
      // Stops the walk from descending into a hidden folder, so nothing below it is offered
      // either.
      if (it->is_directory(failure)) it.disable_recursion_pending();
      continue;
    }
    // The manifest itself, when the release folder is the server folder.
    if (it.depth() == 0 && name == kManifestName) continue;
    // Folders add no entry here, but the iterator still descends into them; other non-regular
    // entries are skipped.
    if (!it->is_regular_file(failure)) continue;
    DraftFile_Struct file;
    file.Name = name;
    // The parent relative to top gives the wire folder: for top/[APPDATA]/x/y.dat, Folder becomes
    // "[APPDATA]\x"; for a file directly in top the relative path is ".", so Folder stays empty.
    for (const fs::path& part : fs::relative(it->path().parent_path(), top)) {
      if (part == ".") continue;
      if (!IsPlainFileName(part.string())) {
        error = it->path().string() + ": the folder name cannot be sent to clients";
        return false;
      }
      file.Folder += (file.Folder.empty() ? "" : "\\") + part.string();
    }
    if (!IsPlainFileName(name)) {
      error = it->path().string() + ": the file name cannot be sent to clients";
      return false;
    }
    file.Program = IsElf(it->path());
    files.push_back(std::move(file));
  }
  if (failure) {
    error = "cannot read " + top.string() + ": " + failure.message();
    return false;
  }
  if (files.empty()) {
    error = top.string() + " holds no files";
    return false;
  }
  // Sorting makes the manifest independent of directory order, and in a duplicate report the
  // folder that sorts first is the one shown as already known.
  std::sort(files.begin(), files.end(), [](const DraftFile_Struct& a, const DraftFile_Struct& b) {
    return std::tie(a.Folder, a.Name) < std::tie(b.Folder, b.Name);
  });
  std::map<std::string, std::string> folderOf;
  for (const DraftFile_Struct& file : files) {
    // Keyed by the bare name, so a.dll at the top and in "bin" clash even though their paths
    // differ.
    const auto [known, added] = folderOf.emplace(file.Name, file.Folder);
    if (!added) {
      error = "two files are named " + file.Name + " (in \"" + known->second + "\" and \"" +
              file.Folder + "\"); clients download one file per name, so rename one";
      return false;
    }
  }

  // ordered_json keeps insertion order, so the text reads application, version, serverDir, files.
  nlohmann::ordered_json out;
  out["application"] = draft.Application;
  out["version"] = draft.Version;
  out["serverDir"] = draft.ServerDir;
  out["files"] = nlohmann::ordered_json::array();
  for (const DraftFile_Struct& file : files) {
    nlohmann::ordered_json entry;
    entry["name"] = file.Name;
    // Top-level files carry no "path" key at all.
    if (!file.Folder.empty()) entry["path"] = file.Folder;
    entry["installIfMissing"] = true;
    // A replaced program or library takes effect when the program starts again.
    entry["restart"] = file.Program ? 1 : 2;
    out["files"].push_back(std::move(entry));
  }
  // Two-space indentation, and the text ends with a newline.
  json = out.dump(2) + "\n";
  return true;
}

}  // namespace vqtts
