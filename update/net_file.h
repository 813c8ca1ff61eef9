#pragma once
// One file to download, and its resume point on disk: while TargetPath is being downloaded its
// data goes to TargetPath + ".fr" and, after every stored piece, TargetPath + ".fp" records how
// far it got.

#include <cstdint>
#include <string>

#include "Common/byte_stream.h"
#include "Common/date_time.h"

namespace vqtts {

inline constexpr std::string_view kPartialSuffix = ".fr";
inline constexpr std::string_view kBreakpointSuffix = ".fp";
inline constexpr std::string_view kBreakpointTag = "FILEBREAKPOINT**";

struct NetFile_Struct {
  std::string Name;       // file name on the server, or the package name
  std::string ServerDir;  // the server path is ServerDir + "\" + Name
  std::int32_t FileSize = 0;
  std::int32_t Received = 0;  // bytes stored locally: the end of the last stored piece
  std::int32_t FileTag = 0;   // as the server sent it with the first piece
  TDateTime LastActive = NowDateTime();  // last request or stored piece
  bool Stopped = false;       // do not request or store further pieces
  std::string TargetPath;     // local file (native path)
  std::string TargetDir;      // local folder of TargetPath, ending in "/"

  // The path the server knows the file by.
  std::string ServerPath() const { return ServerDir + "\\" + Name; }
};

// The breakpoint file: head "FILEBREAKPOINT**" 1.0, Name and ServerDir, FileTag, FileSize and
// Received (plain int32), TargetPath and TargetDir, "!END!"; texts GBK, never enciphered.
bool WriteBreakpoint(TByteStream& stream, const NetFile_Struct& file);
bool ReadBreakpoint(TByteStream& stream, NetFile_Struct& file);
bool WriteBreakpointFile(const std::string& path, const NetFile_Struct& file);
bool ReadBreakpointFile(const std::string& path, NetFile_Struct& file);

}  // namespace vqtts
