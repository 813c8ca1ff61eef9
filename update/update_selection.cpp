/*
 * Maps offered files to local paths and builds the update programme from an offer. Every path is
 * made from a plain file name and a RelPath split by SplitRelativePath, and a file whose name or
 * path fails either check refuses the whole offer. BuildProgramme resets the programme, runs
 * SelectFiles on the offer, and then runs it on each inherited application after applying that
 * application's overrides. SelectFiles moves each file that needs updating out of its application
 * into UpdateFiles and adds a download entry unless one with the same name and server folder
 * already exists.
 */
#include "update/update_selection.h"

#include <vector>

#include <sys/stat.h>

#include "Common/file_utils.h"
#include "Common/object_list.h"
#include "Common/version_text.h"
#include "update/safe_path.h"

namespace vqtts {
namespace {

// The package's folder name: its name without the extension.
std::string WithoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 counts as no extension, so ".cfg" stays ".cfg", while "data.zip" becomes
  // "data".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool UnpackedFolderOf(const UpdateFile_Struct& file, const std::string& downloadDir,
                      std::string& folder) {
  std::vector<std::string> parts;
  // A packaged file lies under a folder named after its package. For example, package "fonts.zip"
  // with RelPath parts a and b gives the folders fonts, a and b below downloadDir.
  if (!SplitRelativePath(file.RelPath, parts)) return false;
  if (!file.PackageName.empty()) {
    if (!IsPlainFileName(file.PackageName)) return false;
    parts.insert(parts.begin(), WithoutExtension(file.PackageName));
  }
  folder = JoinFolder(downloadDir, parts);
  return true;
}

bool FileSize(const std::string& path, std::int64_t& size) {
  struct stat info {};
  // A directory counts as missing, so a folder carrying the file's name never passes the size
  // check.
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  size = info.st_size;
  return true;
}

bool UpToDate(const UpdateFile_Struct& file, const std::string& local) {
  // When the local file has no version text, an equal byte size counts as up to date. Otherwise
  // the offered version must compare as not newer, and versions that cannot be compared count as
  // out of date.
  const std::string version = LocalVersionText(local);
  if (version.empty()) {
    std::int64_t size = 0;
    return FileSize(local, size) && size == file.Size;
  }
  const VersionOrder order = CompareVersionTexts(file.Version, version);
  return order.comparable && order.order <= 0;
}

// This is a linear scan: two entries match when their names agree by SameKey and their server
// folders are exactly equal.
bool HasDownload(const UpdateProgress_Struct& programme, const NetFile_Struct& entry) {
  for (int i = 0; i < programme.NetFiles.Count(); ++i) {
    const NetFile_Struct& other = *programme.NetFiles.Item(i);
    if (SameKey(other.Name, entry.Name) && other.ServerDir == entry.ServerDir) return true;
  }
  return false;
}

bool SelectFiles(UpdateProgress_Struct& programme, AppUpdate_Struct& app,
                 const UpdateFolders_Struct& folders, std::string& refused) {
  // i advances only when a file stays in the offer. A taken file is deleted from app.Files, so the
  // next file moves down into index i.
  for (int i = 0; i < app.Files.Count();) {
    const UpdateFile_Struct& f = *app.Files.Item(i);
    std::string local, download;
    // The first unsafe file stops the selection. Files already moved stay in the programme until
    // BuildProgramme resets it.
    if (!IsPlainFileName(f.Name) || !InstalledPathOf(f, folders, local) ||
        !DownloadPathOf(f, programme.DownloadDir, download)) {
      refused = f.Name;
      return false;
    }
    const bool exists = FileExists(local);
    // A file is skipped and left in the offer when it is missing and not to be installed when
    // missing, or when it is present and up to date.
    if ((!exists && !f.InstallIfMissing) || (exists && UpToDate(f, local))) {
      ++i;
      continue;
    }
    auto entry = std::make_unique<NetFile_Struct>();
    std::vector<std::string> parts;
    // The split result is not checked here, because InstalledPathOf above has already split the
    // same RelPath successfully.
    SplitRelativePath(f.RelPath, parts);
    if (!f.PackageName.empty()) {
      entry->Name = f.PackageName;
      entry->ServerDir = app.ServerDir;
      entry->FileSize = f.PackageSize;
      entry->TargetDir = programme.DownloadDir;
    } else {
      entry->Name = f.Name;
      // An unpackaged file is fetched from the offer's server folder joined to its RelPath with a
      // backslash, and it is stored below the download folder along the same parts.
      entry->ServerDir = app.ServerDir + "\\" + f.RelPath;
      entry->FileSize = f.Size;
      entry->TargetDir = JoinFolder(programme.DownloadDir, parts);
    }
    // A package that carries several files is downloaded once. Files of the same name in
    // different folders are different downloads.
    if (!HasDownload(programme, *entry)) {
      std::string key = entry->Name;
      programme.NetFiles.Add(std::move(key), std::move(entry));
    }
    // The key is copied before Delete takes the entry out of the offer; ownership of the entry
    // passes to UpdateFiles.
    std::string key = app.Files.Key(i);
    programme.UpdateFiles.Add(std::move(key), app.Files.Delete(i));
  }
  return true;
}

}  // namespace

std::string DownloadRootOf(const std::string& dataFolder) {
  return WithSlash(dataFolder) + "Downloads/UpdateFiles/";
}

bool InstalledPathOf(const UpdateFile_Struct& file, const UpdateFolders_Struct& folders,
                     std::string& path) {
  std::vector<std::string> parts;
  if (!IsPlainFileName(file.Name) || !SplitRelativePath(file.RelPath, parts)) return false;
  // "[APPDATA]" is recognised only as the first part of the path, and it is then dropped from the
  // path.
  if (!parts.empty() && SameKey(parts.front(), kAppDataFolderMark)) {
    parts.erase(parts.begin());
    path = JoinFolder(folders.DataFolder, parts) + file.Name;
  } else {
    path = JoinFolder(folders.ProgramFolder, parts) + file.Name;
  }
  return true;
}

bool DownloadPathOf(const UpdateFile_Struct& file, const std::string& downloadDir,
                    std::string& path) {
  if (!file.PackageName.empty()) {
    if (!IsPlainFileName(file.PackageName)) return false;
    path = WithSlash(downloadDir) + file.PackageName;
    return true;
  }
  std::vector<std::string> parts;
  if (!IsPlainFileName(file.Name) || !SplitRelativePath(file.RelPath, parts)) return false;
  path = JoinFolder(downloadDir, parts) + file.Name;
  return true;
}

bool SourcePathOf(const UpdateFile_Struct& file, const std::string& downloadDir,
                  std::string& path) {
  std::string folder;
  if (!IsPlainFileName(file.Name) || !UnpackedFolderOf(file, downloadDir, folder)) return false;
  path = folder + file.Name;
  return true;
}

bool BuildProgramme(UpdateProgress_Struct& programme, AppUpdate_Struct& offer,
                    const UpdateFolders_Struct& folders, std::string& refusedName) {
  programme.Reset();
  programme.ServerDir = offer.ServerDir;
  programme.VersionNumber = offer.VersionNumber;
  programme.DownloadDir = WithSlash(folders.DownloadRoot);
  // The download folders are created before selection starts, so they exist even when the offer is
  // refused.
  ForceFolders(programme.DownloadDir);
  bool ok = SelectFiles(programme, offer, folders, refusedName);
  // ok guards the loop, so no inherited application is processed after a refusal. Inherit entries
  // without an App are skipped.
  for (int i = 0; ok && i < offer.Inherits.Count(); ++i) {
    InheritAppUpdate_Struct& inherit = *offer.Inherits.Item(i);
    if (!inherit.App) continue;
    for (int k = 0; k < inherit.App->Files.Count(); ++k) {
      UpdateFile_Struct& f = *inherit.App->Files.Item(k);
      InheritUpdateFile_Struct* o = nullptr;
      // An override matched by RelPath and Name changes the flag, the RelPath and the restart kind
      // in the inherited application itself, before its files are checked.
      if (inherit.Overrides.IndexOf(OverrideKey(f.RelPath, f.Name), o) >= 0) {
        f.InstallIfMissing = o->InstallIfMissing;
        f.RelPath = o->NewRelPath;
        f.RestartKind = o->RestartKind;
      }
    }
    ok = SelectFiles(programme, *inherit.App, folders, refusedName);
  }
  // A refusal empties the programme, dropping the files taken before it, and those files are not
  // returned to the offer.
  if (!ok) programme.Reset();
  return ok;
}

}  // namespace vqtts
