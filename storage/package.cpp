/*
 * Reads and writes packages: a file head, a cipher head, an entry count, then for each entry an
 * encrypted-text head followed by its compressed bytes. OpenPackage walks the whole file once,
 * records each entry's HeadPosition, and skips over the data. ExtractEntry later seeks back to
 * that position, reads the head again, and copies the compressed bytes to a temporary file. It
 * then checks the entry's name and folder against the root and decompresses into place. Reading
 * shares package.File, package.Cipher and package.StoredVersion between these calls, so
 * OpenPackage must come first. WritePackage streams the same layout through SaveFileWithTrailer,
 * patching each entry's compressed size once it is known.
 */
#include "storage/package.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/file_utils.h"
#include "Common/settings.h"
#include "Common/text_codec.h"
#include "storage/compressed_stream.h"

namespace vqtts {
namespace {

// This is the version a package object carries from construction; WritePackage replaces it with
// options.Version.
constexpr float kPackageVersion = 1.1f;

// Stored versions are float32; compare with a little room for their rounding.
bool AtLeast11(float version) { return version >= 1.1f - 1e-6f; }

// HeadPosition is taken before the tag so ExtractEntry can seek straight back here. The fields
// must be read in exactly the order WritePackage writes them, and text 4 is read only when the
// stored version is at least 1.1. On success the stream stands just past the end mark, at the
// entry's data.
bool ReadEntryHead(TByteStream& stream, float storedVersion, const RecordCipher_Struct& cipher,
                   CompFileHead_Struct& entry) {
  entry.HeadPosition = stream.Position();
  std::uint8_t tag[8];
  if (!stream.ReadExact(tag) || std::memcmp(tag, kEntryHeadTag.data(), 8) != 0) return false;
  CompHead_Struct& c = entry.Compression;
  if (!ReadPlain(stream, entry.Id) || !ReadRecordString(stream, entry.FileName, cipher) ||
      !ReadRecordString(stream, entry.Folder, cipher) ||
      !ReadRecordString(stream, entry.Text3, cipher) ||
      !ReadRecordString(stream, c.Password, cipher) || !ReadPlain(stream, c.OriginalSize) ||
      !ReadPlain(stream, c.Level) || !ReadPlain(stream, c.CompressedSize)) {
    return false;
  }
  if (AtLeast11(storedVersion) && !ReadRecordString(stream, entry.Text4, cipher)) return false;
  return SeekEndMark(stream);
}

// Returns false so callers can write `return Failed(...)`.
bool Failed(FCompFileData_Struct& package, std::string why) {
  package.LastError = std::move(why);
  return false;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The file name with its extension replaced by ".tmp" (or ".tmp" added).
std::string TemporaryName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".tmp";
}

// The real folder, resolving links, or empty.
std::string RealFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return {};
  return WithSlash(resolved);
}

}  // namespace

void CompFileHead_Struct::Reset() {
  Compression.Reset();
  Id = 0;
  FileName.clear();
  Folder.clear();
  Text3.clear();
  Text4.clear();
  HeadPosition = 0;
}

FCompFileData_Struct::FCompFileData_Struct() : FCompFileData_Struct(ProgramPassPhrases().Package) {}

FCompFileData_Struct::FCompFileData_Struct(std::string passPhrase)
    : FileCommonHead_Struct(std::string(kPackageTag), kPackageVersion),
      TMyClassInfor("FCompFileData_Struct"),
      PassPhrase(std::move(passPhrase)) {}

bool ConfinedFolder(std::string_view storedFolder, const std::string& root, std::string& folder) {
  // A NUL would cut the path short in the C calls that later use it.
  if (storedFolder.find('\0') != std::string_view::npos) return false;
  // Absolute in either convention: "/x", "C:\x", "\\server\x".
  if (!storedFolder.empty() && storedFolder.front() == '/') return false;
  if (storedFolder.size() >= 2 && storedFolder[1] == ':') return false;
  if (storedFolder.substr(0, 2) == "\\\\") return false;
  std::string unified(storedFolder);
  // Both separators are unified to '\\' before NormalizeFolderPath, so "a/b" and "a\\b" are judged
  // alike. A failure there refuses the folder.
  std::replace(unified.begin(), unified.end(), '/', '\\');
  std::string normalized;
  if (!NormalizeFolderPath(unified, true, normalized)) return false;
  folder = WithSlash(root) + ToNativePath(normalized);
  return true;
}

bool IsPlainFileName(std::string_view name) {
  // The explicit length 3 keeps the NUL in the character set; a plain literal would end at it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool OpenPackage(FCompFileData_Struct& package, const std::string& path) {
  package.LastError.clear();
  // The existence check comes before ClosePackage, so a missing path leaves a package that was
  // already open still open.
  if (!FileExists(path)) return Failed(package, "no such file: " + path);
  ClosePackage(package);
  if (!package.File.Open(path, TStdioFile::Mode::ReadWrite)) {
    return Failed(package, "cannot open " + path + " for reading and writing");
  }
  auto fail = [&](const std::string& why) {
    ClosePackage(package);
    return Failed(package, why + ": " + path);
  };
  TStdioFile& file = package.File;
  if (!ReadFileHead(file, package, true, package.PassPhrase)) return fail("not a package");
  if (!ReadEnCryptHead(file, package.CipherHead)) return fail("damaged package head");
  package.Cipher = MakeRecordCipher(package.CipherHead, package.PassPhrase);
  std::int32_t count = 0;
  // A negative count is refused rather than treated as zero.
  if (!ReadPlain(file, package.PackageNumber) || !ReadPlain(file, count) || count < 0 ||
      !SeekEndMark(file)) {
    return fail("damaged package head");
  }
  package.Entries.Clear();
  for (std::int32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<CompFileHead_Struct>();
    // The entry is added under an empty key and re-keyed by its Id once the head is read. A failed
    // read leaves the partial entry in the list while the file is closed.
    CompFileHead_Struct& e = *package.Entries.Add("", std::move(entry));
    if (!ReadEntryHead(file, package.StoredVersion, package.Cipher, e)) {
      return fail("damaged entry " + std::to_string(i + 1));
    }
    package.Entries.SetKey(package.Entries.Count() - 1, std::to_string(e.Id));
    // The stored size is checked against the bytes remaining before seeking, so a corrupt size
    // cannot move past the end of the file.
    if (e.Compression.CompressedSize < 0 || e.Compression.CompressedSize > file.Remaining() ||
        !file.Seek(file.Position() + e.Compression.CompressedSize) || !SeekEndMark(file)) {
      return fail("damaged entry " + std::to_string(i + 1));
    }
  }
  // The trailer is optional; when it cannot be read, the version information is reset.
  if (ReadVersionTrailer(file, package.VersionInfo) < 0) package.VersionInfo.Reset();
  package.FileName = path;
  return true;
}

int EntryCount(const FCompFileData_Struct& package) { return package.Entries.Count(); }

const CompFileHead_Struct* Entry(const FCompFileData_Struct& package, int index) {
  return package.Entries.Item(index);
}

void ClosePackage(FCompFileData_Struct& package) { package.File.Close(); }

bool ExtractEntry(FCompFileData_Struct& package, int index, const std::string& root,
                  const std::string& scratch, std::string& targetPath) {
  targetPath.clear();
  package.LastError.clear();
  TStdioFile& file = package.File;
  const CompFileHead_Struct* listed = Entry(package, index);
  if (!file.IsOpen() || listed == nullptr) return Failed(package, "no such entry");

  // The head is read again from the file rather than taken from the list, because reading it also
  // leaves the file positioned at this entry's data.
  CompFileHead_Struct entry;
  if (!file.Seek(listed->HeadPosition) ||
      !ReadEntryHead(file, package.StoredVersion, package.Cipher, entry)) {
    return Failed(package, "damaged entry head");
  }
  const std::int64_t size = entry.Compression.CompressedSize;
  if (size < 0 || size > file.Remaining()) return Failed(package, "damaged entry data");

  // Names come from outside: they may not leave the root, nor the scratch folder.
  std::string name, folderText;
  // The stored names are converted to UTF-8 first, so the name and folder checks see the
  // characters that will reach the file system.
  if (!GbkToUtf8(entry.FileName, name) || !GbkToUtf8(entry.Folder, folderText)) {
    return Failed(package, "entry name is not GBK text");
  }
  if (!IsPlainFileName(name)) return Failed(package, "entry has an unusable file name: " + name);
  std::string folder;
  if (!ConfinedFolder(folderText, root, folder)) {
    return Failed(package, "entry folder leaves the extraction root: " + folderText);
  }

  const std::string temporary = WithSlash(scratch) + TemporaryName(name);
  {
    TStdioFile out;
    if (!out.Open(temporary, TStdioFile::Mode::Create)) {
      return Failed(package, "cannot write " + temporary);
    }
    // The data is copied in chunks of 262144 bytes (1 << 18), so memory use does not grow with the
    // entry's size.
    std::vector<std::uint8_t> buffer(1 << 18);
    for (std::int64_t left = size; left > 0;) {
      const auto take = static_cast<std::size_t>(
          std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
      if (!file.ReadExact({buffer.data(), take}) || !out.WriteAll({buffer.data(), take})) {
        out.Close();
        std::remove(temporary.c_str());
        return Failed(package, "cannot copy the entry data to " + temporary);
      }
      left -= static_cast<std::int64_t>(take);
    }
    // A close can still fail while flushing buffered data, and the end mark after the data
    // confirms the size was right. Either failure discards the temporary file.
    if (!out.Close() || !SeekEndMark(file)) {
      std::remove(temporary.c_str());
      return Failed(package, "damaged entry data");
    }
  }

  // targetPath is set here, before the folder checks, so the caller sees the intended target even
  // when a later step fails.
  targetPath = folder + name;
  bool ok = ForceFolders(folder);
  if (!ok) {
    package.LastError = "cannot create " + folder;
  } else {
    // A link inside the root must not carry the file elsewhere.
    const std::string realRoot = RealFolder(root), realFolder = RealFolder(folder);
    // Both paths end in '/', so a root of "/data/x/" does not accept a sibling "/data/xy/". A
    // folder that realpath cannot resolve (empty) never matches.
    if (realRoot.empty() || realFolder.compare(0, realRoot.size(), realRoot) != 0) {
      ok = false;
      package.LastError = "entry folder leaves the extraction root: " + folderText;
    }
  }
  if (ok) {
    std::string error;
    ok = DecompressFile(temporary, targetPath, entry.Compression.Level, entry.Compression.Password,
                        error, package.Progress);
    if (!ok) package.LastError = error;
  }
  // The temporary file is removed on every path once the copy has been made.
  std::remove(temporary.c_str());
  return ok;
}

// ---- writing ----

bool CollectPackageItems(const std::string& folder, std::vector<PackageItem_Struct>& items,
                         std::string& error) {
  // The items are cleared first, so a missing folder returns an empty list.
  items.clear();
  if (!FolderExists(folder)) {
    error = "no such folder: " + folder;
    return false;
  }
  const std::string base = WithSlash(folder);
  std::vector<std::string> files;
  FindFiles(base + "*", files, true);
  for (const std::string& path : files) {
    // This assumes every found path starts with base. For example, "a/b/c.txt" gives FileName
    // "c.txt" and Folder "a\\b\\", while a file directly in the folder gets an empty Folder.
    const std::string relative = path.substr(base.size());
    const std::size_t slash = relative.rfind('/');
    PackageItem_Struct item;
    item.SourcePath = path;
    item.FileName = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (slash != std::string::npos) {
      item.Folder = relative.substr(0, slash + 1);
      std::replace(item.Folder.begin(), item.Folder.end(), '/', '\\');
    }
    items.push_back(std::move(item));
  }
  return true;
}

bool WritePackage(const std::string& path, const std::vector<PackageItem_Struct>& items,
                  const PackageOptions_Struct& options, std::string& error,
                  const std::function<void(int index)>& onItem) {
  if (options.Level < 0 || options.Level > kMaxCompressionLevel) {
    error = "the level must be 0 to 9";
    return false;
  }
  // The count is stored as a 32-bit value.
  if (items.size() > static_cast<std::size_t>(INT32_MAX)) {
    error = "too many files";
    return false;
  }
  const std::string passPhrase =
      options.PassPhrase.empty() ? ProgramPassPhrases().Package : options.PassPhrase;
  FCompFileData_Struct head(passPhrase);
  head.Version = options.Version;
  head.CipherHead.Mode = kRecordBlock;
  // Each package gets fresh random key bytes, so identical inputs still give different text
  // encryption.
  head.CipherHead.KeyBytes = RandomKeyBytes();
  const RecordCipher_Struct cipher = MakeRecordCipher(head.CipherHead, passPhrase);
  std::string password;
  if (!Utf8ToGbk(options.Password, password)) {
    error = "the password cannot be written as GBK";
    return false;
  }

  // SaveFileWithTrailer calls this to write the body. A failure sets error here, and that message
  // wins over saveError.
  auto payload = [&](TByteStream& out) {
    if (!WriteFileHead(out, head, true, true, passPhrase) ||
        !WriteEnCryptHead(out, head.CipherHead) ||
        !WritePlain<std::int32_t>(out, head.PackageNumber) ||
        !WritePlain<std::int32_t>(out, static_cast<std::int32_t>(items.size())) ||
        !WriteEndMark(out)) {
      error = "cannot write " + path;
      return false;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      const PackageItem_Struct& item = items[i];
      // onItem is called before the item's name conversion and compression, so it can report
      // progress for an item that then fails.
      if (onItem) onItem(static_cast<int>(i));
      std::string name, folder;
      if (!Utf8ToGbk(item.FileName, name) || !Utf8ToGbk(item.Folder, folder)) {
        error = "cannot write the name as GBK: " + item.Folder + item.FileName;
        return false;
      }
      TStdioFile source;
      if (!source.Open(item.SourcePath, TStdioFile::Mode::Read)) {
        error = "cannot read " + item.SourcePath;
        return false;
      }
      const std::int64_t originalSize = source.Size();
      // Entry sizes are stored as 32-bit values, so larger files are refused rather than
      // truncated.
      if (originalSize > INT32_MAX) {
        error = "file too large for a package: " + item.SourcePath;
        return false;
      }
      std::int64_t sizeAt = 0;
      bool ok = out.WriteAll(kEntryHeadTag) &&
                WritePlain<std::int32_t>(out, static_cast<std::int32_t>(i + 1)) &&
                WriteRecordString(out, name, true, cipher) &&
                WriteRecordString(out, folder, true, cipher) &&
                WriteRecordString(out, "", true, cipher) &&
                WriteRecordString(out, password, true, cipher) &&
                WritePlain<std::int32_t>(out, static_cast<std::int32_t>(originalSize)) &&
                WritePlain<std::int32_t>(out, options.Level);
      // The compressed size is not known until the data is written. Its position is remembered, a
      // 0 is written in its place, and it is patched after compression.
      sizeAt = out.Position();
      ok = ok && WritePlain<std::int32_t>(out, 0) &&
           (!AtLeast11(options.Version) || WriteRecordString(out, "", true, cipher)) &&
           WriteEndMark(out);
      if (!ok) {
        error = "cannot write " + path;
        return false;
      }
      const std::int64_t dataAt = out.Position();
      std::string why;
      if (!CompressStream(source, originalSize, out, options.Level, password, why)) {
        error = item.SourcePath + ": " + why;
        return false;
      }
      const std::int64_t compressed = out.Position() - dataAt;
      if (compressed > INT32_MAX) {
        error = "file too large for a package: " + item.SourcePath;
        return false;
      }
      const std::int64_t end = out.Position();
      // The writer seeks back to patch the real size, returns to the end, and closes the entry
      // with its end mark.
      if (!out.Seek(sizeAt) ||
          !WritePlain<std::int32_t>(out, static_cast<std::int32_t>(compressed)) || !out.Seek(end) ||
          !WriteEndMark(out)) {
        error = "cannot write " + path;
        return false;
      }
    }
    return true;
  };
  std::string saveError;
  if (!SaveFileWithTrailer(path, head.VersionInfo, payload, &saveError)) {
    if (error.empty()) error = saveError;
    return false;
  }
  return true;
}

}  // namespace vqtts
