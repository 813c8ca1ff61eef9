#pragma once
// Compressed packages (".zid"): one file holding any number of individually compressed files, each
// with its target folder. Update packages and the sample pack "DemoPack.zid" are packages.
// The byte layout is drawn in storage/FORMATS.md.
//
// Reading: OpenPackage, EntryCount, Entry, ExtractEntry, ClosePackage. Every operation answers false
// and never throws; the caller owns the messages. Not thread-safe: one package object per thread.
// Writing: WritePackage (the pack command and the build of the sample pack).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/byte_stream.h"
#include "Common/object_list.h"
#include "Common/record_io.h"
#include "Common/reporter.h"
#include "Common/typed_value.h"

namespace vqtts {

inline constexpr std::string_view kPackageTag = "ECLCOMPFILE*****";
inline constexpr std::string_view kEntryHeadTag = "CompHead";

// One entry. Texts are as stored: GBK bytes, folders with backslashes.
struct CompFileHead_Struct : public TMyClassInfor {
  CompFileHead_Struct() : TMyClassInfor("CompFileHead_Struct") {}

  CompHead_Struct Compression;  // sizes, level and password of the entry's data
  std::int32_t Id = 0;          // the entry list is keyed by its decimal text
  std::string FileName;         // name of the extracted file, no folder
  std::string Folder;           // relative to the extraction root; may hold ".." and "\\\\"
  std::string Text3;            // kept, not used
  std::string Text4;            // stored from version 1.1 on; kept, not used
  std::int64_t HeadPosition = 0;  // where the entry head starts in the file

  void Reset();
};

// An open (or closed) package.
struct FCompFileData_Struct : public FileCommonHead_Struct, public TMyClassInfor {
  // The pass phrase is the program's package pass phrase unless given.
  FCompFileData_Struct();
  explicit FCompFileData_Struct(std::string passPhrase);
  FCompFileData_Struct(const FCompFileData_Struct&) = delete;
  FCompFileData_Struct& operator=(const FCompFileData_Struct&) = delete;
  ~FCompFileData_Struct() override = default;

  EnCryptHead_Struct CipherHead;
  std::int32_t PackageNumber = 1;
  ObjectList<CompFileHead_Struct> Entries{true};
  TStdioFile File;  // open while the package is open
  // Receives the percentage (0..100) of the entry being extracted.
  ProgressCallback Progress;

  std::string PassPhrase;
  RecordCipher_Struct Cipher;  // working key of the entry texts
  std::string LastError;       // why the last operation failed
};

// Closes what was open, reads the head, the entry list and the trailer, and keeps the file open
// for extraction. The file must be writable (it is opened for reading and writing).
bool OpenPackage(FCompFileData_Struct& package, const std::string& path);
int EntryCount(const FCompFileData_Struct& package);
// Null when index is out of range.
const CompFileHead_Struct* Entry(const FCompFileData_Struct& package, int index);
// Extracts entry index into root (a native folder) through a temporary file in scratch; targetPath
// is the file written (empty when the failure came before the target was known). An entry whose
// folder or name would leave root, or whose data fails to decompress, fails; an existing file at
// the target is replaced only by a complete extraction.
bool ExtractEntry(FCompFileData_Struct& package, int index, const std::string& root,
                  const std::string& scratch, std::string& targetPath);
void ClosePackage(FCompFileData_Struct& package);

// The native folder (ending in '/') under root that a stored entry folder names, or false when the
// folder is absolute, holds a NUL, or climbs above root with "..". Separators '\\' and '/' both
// count; runs of them and blank parts are ignored.
bool ConfinedFolder(std::string_view storedFolder, const std::string& root, std::string& folder);
// True for a usable file name: not empty, not "." or "..", no separator and no NUL.
bool IsPlainFileName(std::string_view name);

// ---- writing ----

struct PackageItem_Struct {
  std::string SourcePath;  // the file to store
  std::string Folder;      // target folder, UTF-8, backslash-separated ("" for the root)
  std::string FileName;    // UTF-8
};

struct PackageOptions_Struct {
  int Level = 4;
  std::string Password;   // of every entry's data; stored in the entry heads
  float Version = 1.1f;   // 1.0 writes no text 4
  std::string PassPhrase;  // empty: the program's package pass phrase
};

// Every file under folder (recursively, sorted), with its relative folder.
bool CollectPackageItems(const std::string& folder, std::vector<PackageItem_Struct>& items,
                         std::string& error);

// Writes a package with a version trailer. An existing file at path is replaced only when the new
// one is complete; the save count goes on from its trailer. onItem is told each item before it
// is compressed.
bool WritePackage(const std::string& path, const std::vector<PackageItem_Struct>& items,
                  const PackageOptions_Struct& options, std::string& error,
                  const std::function<void(int index)>& onItem = {});

}  // namespace vqtts
