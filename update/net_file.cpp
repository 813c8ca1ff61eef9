#include "update/net_file.h"

#include "Common/byte_order.h"
#include "Common/record_io.h"
#include "update/gbk_file_string.h"

namespace vqtts {
namespace {

bool WriteInt32(TByteStream& stream, std::int32_t value) {
  std::uint8_t bytes[4];
  StoreLE(bytes, value);
  return stream.WriteAll(bytes);
}

bool ReadInt32(TByteStream& stream, std::int32_t& value) {
  std::uint8_t bytes[4];
  if (!stream.ReadExact(bytes)) return false;
  value = LoadLE<std::int32_t>(bytes);
  return true;
}

}  // namespace

bool WriteBreakpoint(TByteStream& stream, const NetFile_Struct& file) {
  FileCommonHead_Struct head(std::string(kBreakpointTag), 1.0f);
  return WriteFileHead(stream, head, true, false, {}) &&
         WriteGbkFileString(stream, file.Name, false, {}) &&
         WriteGbkFileString(stream, file.ServerDir, false, {}) &&
         WriteInt32(stream, file.FileTag) && WriteInt32(stream, file.FileSize) &&
         WriteInt32(stream, file.Received) &&
         WriteGbkFileString(stream, file.TargetPath, false, {}) &&
         WriteGbkFileString(stream, file.TargetDir, false, {}) && WriteEndMark(stream);
}

bool ReadBreakpoint(TByteStream& stream, NetFile_Struct& file) {
  FileCommonHead_Struct head(std::string(kBreakpointTag), 1.0f);
  NetFile_Struct read;
  if (!ReadFileHead(stream, head, false, {}) || !ReadGbkFileString(stream, read.Name, false, {}) ||
      !ReadGbkFileString(stream, read.ServerDir, false, {}) || !ReadInt32(stream, read.FileTag) ||
      !ReadInt32(stream, read.FileSize) || !ReadInt32(stream, read.Received) ||
      !ReadGbkFileString(stream, read.TargetPath, false, {}) ||
      !ReadGbkFileString(stream, read.TargetDir, false, {}) || !SeekEndMark(stream)) {
    return false;
  }
  file = std::move(read);
  return true;
}

bool WriteBreakpointFile(const std::string& path, const NetFile_Struct& file) {
  // Built in memory and written in one go: the file is rewritten after every piece.
  TMemoryStream memory;
  if (!WriteBreakpoint(memory, file)) return false;
  TStdioFile out;
  return out.Open(path, TStdioFile::Mode::Create) && out.WriteAll(memory.View()) && out.Close();
}

bool ReadBreakpointFile(const std::string& path, NetFile_Struct& file) {
  TStdioFile in;
  return in.Open(path, TStdioFile::Mode::Read) && ReadBreakpoint(in, file);
}

}  // namespace vqtts
