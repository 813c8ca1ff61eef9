/*
 * Installs a finished download in two passes, both under the programme's lock. The first pass
 * checks that every download listed in the programme exists and has the SHA-256 named in the
 * offer's texts, and unpacks packages. Only when that whole pass succeeds does the second pass
 * copy each programme file over its installed copy through InstallFile. Errors build up as lines
 * in the result rather than stopping at the first one, and the observer gets gauge values and
 * responsiveness calls throughout.
 */
#include "update/installation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include <sys/stat.h>

#include "Common/byte_stream.h"
#include "Common/file_utils.h"
#include "Common/replacing_file.h"
#include "storage/package.h"
#include "update/offer_signature.h"
#include "update/safe_path.h"

namespace vqtts {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Keeps the trailing slash, so "/a/b/c.so" gives "/a/b/". A path with no slash gives an empty
// folder, which makes InstallFile skip creating one.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Checks the four-byte ELF magic number. A file that cannot be opened or is shorter than four
// bytes counts as not ELF.
bool IsElf(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char magic[4] = {};
  const bool elf = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "\x7F" "ELF", 4) == 0;
  std::fclose(file);
  return elf;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && SameKey(text.substr(text.size() - tail.size()), tail);
}

// Unpacks every entry of a downloaded package into the folder named like it without its
// extension. False with the error lines when the package cannot be read or an entry fails.
bool ExtractDownloadedPackage(const std::string& path, const std::string& scratch,
                              TInstallObserver& observer, std::string& errors) {
  FCompFileData_Struct package;
  if (!OpenPackage(package, path)) {
    errors += "获取包文件列表出错:" + path + std::string(kCrLf);
    ClosePackage(package);
    return false;
  }
  // Drops the four-character extension, and only ".zid" paths reach here: "/d/pkg.zid" unpacks
  // into "/d/pkg/".
  const std::string folder = path.substr(0, path.size() - 4) + "/";
  ForceFolders(folder);
  const int count = EntryCount(package);
  int filePercent = 0;
  package.Progress = [&](int percent) {
    observer.Gauges(filePercent, percent);
    observer.KeepResponsive();
    return true;
  };
  bool ok = true;
  for (int k = 0; k < count; ++k) {
    std::string target;
    // A failed entry is recorded, but the remaining entries are still extracted, so one pass lists
    // every broken entry.
    if (!ExtractEntry(package, k, folder, scratch, target)) {
      errors += "解压失败:" + target + std::string(kCrLf);
      ok = false;
    }
    // With three entries the outer gauge goes 33, 66, 100. With no entries the loop never runs, so
    // there is no division by zero.
    filePercent = (k + 1) * 100 / count;
    observer.Gauges(filePercent, 100);
  }
  ClosePackage(package);
  return ok;
}

// Removes a bad download and its resume files, so the next attempt fetches it afresh.
void ForgetDownload(const std::string& path) {
  // The empty suffix removes the download itself; the other two suffixes remove its partial data
  // and its resume point.
  for (const std::string_view suffix : {std::string_view(), kPartialSuffix, kBreakpointSuffix}) {
    std::remove((path + std::string(suffix)).c_str());
  }
}

}  // namespace

bool InstallFile(const std::string& source, const std::string& folder, const std::string& name,
                 std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!folder.empty() && !FolderExists(folder) && !ForceFolders(folder)) {
    return fail("cannot create " + folder);
  }
  const std::string target = WithSlash(folder) + name;
  // This is decided before anything is written, because both the permission choice and the move to
  // ".bak" depend on whether a file was already there.
  const bool replacing = FileExists(target);

  TStdioFile in;
  if (!in.Open(source, TStdioFile::Mode::Read)) return fail("cannot read " + source);
  TReplacingFile out;
  if (!out.Open(target)) return fail(out.Error());
  // Only new ELF files are given mode 0755 here; a file being replaced is not touched by this
  // call.
  if (!replacing && IsElf(source)) ::fchmod(::fileno(out.Stream().Handle()), 0755);
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const std::size_t got = in.Read(chunk);
    if (got == 0) break;
    if (!out.Stream().WriteAll(std::span(chunk, got))) return fail("cannot write " + target);
  }
  // Read returning zero ends the loop both at end of file and on a read error; ferror tells the
  // two apart.
  if (std::ferror(in.Handle())) return fail("cannot read " + source);

  // The installed file is touched only after the new content is fully written, so every earlier
  // failure returns with it still in place.
  const std::string backup = target + ".bak";
  if (replacing) {
    std::remove(backup.c_str());
    if (std::rename(target.c_str(), backup.c_str()) != 0) {
      return fail("cannot rename " + target + ": " + std::strerror(errno));
    }
  }
  if (!out.Commit()) {
    if (replacing) std::rename(backup.c_str(), target.c_str());
    return fail(out.Error());
  }
  return true;
}

InstallResult_Struct RunInstallation(TUpdateProgFile& programme, const std::string& programmePath,
                                     std::string_view passPhrase,
                                     const UpdateFolders_Struct& folders,
                                     TInstallObserver& observer) {
  InstallResult_Struct result;
  // The lock is held until return, so other users of the programme wait for the whole
  // installation, copies included.
  auto lock = programme.Lock();
  if (!programme.LoadFromFile(programmePath, passPhrase)) {
    result.Errors = "打开升级文件日志记录失败!" + std::string(kCrLf);
    return result;
  }
  programme.CurrentIndex = programme.NetFiles.Count();
  observer.ListChanged();
  // The Temp folder made here is the scratch folder handed to each package extraction.
  ForceFolders(WithSlash(folders.DataFolder) + "Temp/");
  observer.Gauges(0, 0);

  // The SHA-256 every download must have, from the (signed) offer's Info2 texts.
  std::multimap<std::string, const UpdateFile_Struct*> expected;
  for (int i = 0; i < programme.UpdateFiles.Count(); ++i) {
    const UpdateFile_Struct* f = programme.UpdateFiles.Item(i);
    std::string download;
    // Several offer files can share one download, for example files of one package, so the map may
    // hold more than one expectation for a path.
    if (DownloadPathOf(*f, programme.DownloadDir, download)) expected.emplace(download, f);
  }

  bool failed = false;
  for (int row = 0; row < programme.NetFiles.Count(); ++row) {
    const NetFile_Struct& entry = *programme.NetFiles.Item(row);
    observer.RowStarted(row);
    const std::string& path = entry.TargetPath;
    if (path.empty() || !FileExists(path)) {
      result.Errors += "文件不存在:" + path + std::string(kCrLf);
      failed = true;
      continue;
    }
    std::string actual;
    bool verified = FileSha256Hex(path, actual);
    const auto [first, last] = expected.equal_range(path);
    // Every offer file that names this download must carry a non-empty hash matching the actual
    // one; a single mismatch fails the download.
    for (auto it = first; it != last; ++it) {
      const std::string want = InfoValue(it->second->Info2, kInfoSha256);
      verified = verified && !want.empty() && SameKey(want, actual);
    }
    if (!verified) {
      result.Errors += "升级文件校验失败:" + entry.Name + std::string(kCrLf);
      ForgetDownload(path);
      failed = true;
      continue;
    }
    if (EndsWithIgnoringCase(path, ".zid")) {
      if (!ExtractDownloadedPackage(path, WithSlash(folders.DataFolder) + "Temp/", observer,
                                    result.Errors)) {
        std::remove(path.c_str());  // fetched afresh next time
        failed = true;
      }
    } else {
      observer.Gauges(100, 100);
    }
    observer.KeepResponsive();
  }

  if (!failed) {
    for (int i = 0; i < programme.UpdateFiles.Count(); ++i) {
      const UpdateFile_Struct& f = *programme.UpdateFiles.Item(i);
      std::string installed, source;
      if (!InstalledPathOf(f, folders, installed) ||
          !SourcePathOf(f, programme.DownloadDir, source)) {
        result.Errors += "更新文件时错误：" + f.Name + std::string(kCrLf);
        failed = true;
        continue;
      }
      // A file without InstallIfMissing is updated only where an installed copy already exists;
      // otherwise it is skipped without an error.
      if (!f.InstallIfMissing && !FileExists(installed)) continue;
      if (!FileExists(source)) {
        result.Errors += "升级文件不存在:" + source + std::string(kCrLf);
        failed = true;
        continue;
      }
      if (InstallFile(source, FolderOf(installed), f.Name)) {
        // Any RestartKind other than 2 marks the result as needing a restart.
        if (f.RestartKind != 2) result.Restart = true;
      } else {
        result.Errors += "更新文件时错误：" + f.Name + std::string(kCrLf);
        failed = true;
      }
    }
  }
  result.Ok = !failed;
  return result;
}

}  // namespace vqtts
