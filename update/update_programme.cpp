/*
 * Serialises the update programme to and from a byte stream and a file. Write puts out the header,
 * the scalar fields and an end mark, then each list as an int32 count followed by one record per
 * entry, each record closed by its own end mark. Read mirrors that order field by field, so the
 * two must change together. Texts go through the GBK file-string helpers under the pass phrase,
 * while numbers are stored plain. Read builds the new entries in local vectors and assigns them to
 * the object only after everything has parsed.
 */
#include "update/update_programme.h"

#include <vector>

#include "Common/byte_order.h"
#include "Common/replacing_file.h"
#include "update/gbk_file_string.h"

namespace vqtts {
namespace {

// Any non-zero byte reads as true, which matches the 1/0 byte that Write stores for
// InstallIfMissing.
bool ReadFlag(TByteStream& stream, bool& value) {
  std::uint8_t byte = 0;
  if (!ReadPlain(stream, byte)) return false;
  value = byte != 0;
  return true;
}

}  // namespace

// CurrentIndex is not part of the stream. Reset zeroes it, but Read leaves it as it was.
void UpdateProgress_Struct::Reset() {
  Head.Reset();
  ServerDir.clear();
  DownloadDir.clear();
  VersionNumber = 0;
  CurrentIndex = 0;
  UpdateFiles.Clear();
  NetFiles.Clear();
}

bool UpdateProgress_Struct::Write(TByteStream& stream, std::string_view passPhrase) {
  auto text = [&](std::string_view value) {
    return WriteGbkFileString(stream, value, true, passPhrase);
  };
  // This field order must match the order in Read exactly. List counts are cast to int32 because
  // that is their stored width.
  if (!WriteFileHead(stream, Head, true, true, passPhrase) || !text(ServerDir) ||
      !WritePlain(stream, VersionNumber) || !text(DownloadDir) || !WriteEndMark(stream) ||
      !WritePlain(stream, static_cast<std::int32_t>(UpdateFiles.Count()))) {
    return false;
  }
  for (int i = 0; i < UpdateFiles.Count(); ++i) {
    const UpdateFile_Struct& f = *UpdateFiles.Item(i);
    if (!text(f.Name) || !text(f.RelPath) || !text(f.Version) ||
        !WritePlain<std::uint8_t>(stream, f.InstallIfMissing ? 1 : 0) || !text(f.Info2) ||
        !WritePlain(stream, f.Stamp) || !WritePlain(stream, f.Size) ||
        !WritePlain(stream, f.PackageSize) || !WritePlain(stream, f.RestartKind) ||
        !text(f.PackageName) || !text(f.Info1) || !WriteEndMark(stream)) {
      return false;
    }
  }
  if (!WritePlain(stream, static_cast<std::int32_t>(NetFiles.Count()))) return false;
  for (int i = 0; i < NetFiles.Count(); ++i) {
    const NetFile_Struct& n = *NetFiles.Item(i);
    if (!text(n.Name) || !text(n.ServerDir) || !WritePlain(stream, n.FileTag) ||
        !WritePlain(stream, n.FileSize) || !WritePlain(stream, n.Received) ||
        !text(n.TargetPath) || !text(n.TargetDir) || !WriteEndMark(stream)) {
      return false;
    }
  }
  return true;
}

bool UpdateProgress_Struct::Read(TByteStream& stream, std::string_view passPhrase) {
  auto text = [&](std::string& value) {
    return ReadGbkFileString(stream, value, true, passPhrase);
  };
  // Reading into a local head keeps a partly read header out of Head. Only StoredVersion and
  // Created are copied over later, so Head keeps its own tag.
  FileCommonHead_Struct head(std::string(kProgrammeTag), 1.0f);
  std::string serverDir, downloadDir;
  float version = 0;
  std::int32_t count = 0;
  if (!ReadFileHead(stream, head, true, passPhrase) || !text(serverDir) ||
      !ReadPlain(stream, version) || !text(downloadDir) || !SeekEndMark(stream) ||
      !ReadPlain(stream, count) || count < 0) {
    return false;
  }
  std::vector<std::unique_ptr<UpdateFile_Struct>> files;
  for (std::int32_t i = 0; i < count; ++i) {
    auto f = std::make_unique<UpdateFile_Struct>();
    if (!text(f->Name) || !text(f->RelPath) || !text(f->Version) ||
        !ReadFlag(stream, f->InstallIfMissing) || !text(f->Info2) || !ReadPlain(stream, f->Stamp) ||
        !ReadPlain(stream, f->Size) || !ReadPlain(stream, f->PackageSize) ||
        !ReadPlain(stream, f->RestartKind) || !text(f->PackageName) || !text(f->Info1) ||
        !SeekEndMark(stream)) {
      // Returning here leaves every member unchanged, because nothing has been assigned yet.
      return false;
    }
    files.push_back(std::move(f));
  }
  if (!ReadPlain(stream, count) || count < 0) return false;
  std::vector<std::unique_ptr<NetFile_Struct>> netFiles;
  for (std::int32_t i = 0; i < count; ++i) {
    auto n = std::make_unique<NetFile_Struct>();
    if (!text(n->Name) || !text(n->ServerDir) || !ReadPlain(stream, n->FileTag) ||
        !ReadPlain(stream, n->FileSize) || !ReadPlain(stream, n->Received) ||
        !text(n->TargetPath) || !text(n->TargetDir) || !SeekEndMark(stream)) {
      return false;
    }
    netFiles.push_back(std::move(n));
  }
  Head.StoredVersion = head.StoredVersion;
  Head.Created = head.Created;
  ServerDir = std::move(serverDir);
  VersionNumber = version;
  DownloadDir = std::move(downloadDir);
  // The lists are cleared only after both lists have parsed, so a failed Read never leaves them
  // half replaced.
  UpdateFiles.Clear();
  NetFiles.Clear();
  for (auto& f : files) {
    // The name is copied into the key first, because f is moved into the list in the same call.
    std::string key = f->Name;
    UpdateFiles.Add(std::move(key), std::move(f));
  }
  for (auto& n : netFiles) {
    std::string key = n->Name;
    NetFiles.Add(std::move(key), std::move(n));
  }
  return true;
}

bool UpdateProgress_Struct::SaveToFile(const std::string& path, std::string_view passPhrase,
                                       std::string* error) {
  TReplacingFile file;
  // On each failure the error text, if requested, tells the step apart: the file's own error for
  // open and for commit, a fixed text naming the path for the write.
  if (!file.Open(path)) {
    if (error) *error = file.Error();
    return false;
  }
  if (!Write(file.Stream(), passPhrase)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  if (!file.Commit()) {
    if (error) *error = file.Error();
    return false;
  }
  return true;
}

// No error text is reported here: a file that cannot be opened and one that fails to parse both
// return false, and in either case the programme stays as it was.
bool UpdateProgress_Struct::LoadFromFile(const std::string& path, std::string_view passPhrase) {
  TStdioFile in;
  return in.Open(path, TStdioFile::Mode::Read) && Read(in, passPhrase);
}

}  // namespace vqtts
