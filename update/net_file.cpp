/*
 * Saves and reloads a download's resume point. WriteBreakpoint and ReadBreakpoint lay out the
 * record on any byte stream. The file-level pair wraps them: writing builds the record in memory
 * and overwrites the file in place, and reading goes through a read-only stdio file.
 */
#include "update/net_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/byte_order.h"
#include "Common/record_io.h"
#include "update/gbk_file_string.h"

namespace vqtts {

bool WriteBreakpoint(TByteStream& stream, const NetFile_Struct& file) {
  FileCommonHead_Struct head(std::string(kBreakpointTag), 1.0f);
  return WriteFileHead(stream, head, true, false, {}) &&
         WriteGbkFileString(stream, file.Name, false, {}) &&
         WriteGbkFileString(stream, file.ServerDir, false, {}) &&
         WritePlain<std::int32_t>(stream, file.FileTag) &&
         WritePlain<std::int32_t>(stream, file.FileSize) &&
         WritePlain<std::int32_t>(stream, file.Received) &&
         WriteGbkFileString(stream, file.TargetPath, false, {}) &&
         WriteGbkFileString(stream, file.TargetDir, false, {}) && WriteEndMark(stream);
}

bool ReadBreakpoint(TByteStream& stream, NetFile_Struct& file) {
  FileCommonHead_Struct head(std::string(kBreakpointTag), 1.0f);
  // Fields are read into a local record, so the caller's record is left untouched when any field
  // or the end mark fails.
  NetFile_Struct read;
  if (!ReadFileHead(stream, head, false, {}) || !ReadGbkFileString(stream, read.Name, false, {}) ||
      !ReadGbkFileString(stream, read.ServerDir, false, {}) || !ReadPlain(stream, read.FileTag) ||
      !ReadPlain(stream, read.FileSize) || !ReadPlain(stream, read.Received) ||
      !ReadGbkFileString(stream, read.TargetPath, false, {}) ||
      !ReadGbkFileString(stream, read.TargetDir, false, {}) || !SeekEndMark(stream)) {
    return false;
  }
  file = std::move(read);
  return true;
}

bool WriteBreakpointFile(const std::string& path, const NetFile_Struct& file) {
  // Rewritten after every piece, so it is overwritten in place: emptying a file and writing it
  // again makes ext4 push it to the disk at every close, which would pace the whole download.
  TMemoryStream memory;
  if (!WriteBreakpoint(memory, file)) return false;
  const std::string_view bytes = memory.View();
  // There is no O_TRUNC, so the file is not emptied before writing; the old bytes are overwritten
  // and any longer tail is cut afterwards.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat info {};
  // One positioned write of the whole record at offset 0; a short write counts as failure, and
  // fstat supplies the old size.
  bool ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
            ::fstat(fd, &info) == 0;
  // Only an older, longer record leaves stale bytes past the new end: with 120 bytes on disk and
  // 100 written, the last 20 are cut.
  if (ok && info.st_size > static_cast<off_t>(bytes.size())) {
    ok = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  }
  // The descriptor is closed even when an earlier step failed; success needs both the close and
  // every earlier step.
  return ::close(fd) == 0 && ok;
}

bool ReadBreakpointFile(const std::string& path, NetFile_Struct& file) {
  TStdioFile in;
  return in.Open(path, TStdioFile::Mode::Read) && ReadBreakpoint(in, file);
}

}  // namespace vqtts
