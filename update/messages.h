#pragma once
// The messages of the update protocol. A message is a type byte, the message's tag (its name in
// ASCII, no length, no terminator) and its fields as typed values; "FD" is followed by raw data.
// There is no length prefix: a message ends where its last field ends.
//
// Texts are UTF-8 in the records and GBK on the wire; encoders and decoders convert at this
// boundary. Decoders take the buffer and a 0-based read position just after the type byte; on Ok
// the position moves just past the message, on any other status it is left where it was (the
// offer decoders may then have filled part of their record; callers discard it).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Common/date_time.h"
#include "Common/object_list.h"
#include "Common/typed_value.h"

namespace vqtts {

// Type bytes. 50, 51 and 60 happen to be the characters '2', '3' and '<'.
enum class MessageType : std::uint8_t {
  Ping = 0,
  Pong = 1,
  CommonMsgReq = 2,
  CommonMsgRes = 3,
  FileReq = 5,
  FileData = 6,
  AppUpdate = 50,
  FilePoint = 51,
  AppUpdate2 = 60,
};

// The most data bytes one "FD" may carry; a larger DataLength makes the message malformed.
inline constexpr std::int32_t kMaxPieceLength = 51200;

struct CommonMsgReq_Struct {
  std::string Id, Kind, Param1, Param2;
};

struct CommonMsgRes_Struct {
  std::string Id, Kind;
  bool Ok = false;  // sent as 0 or 1; any non-zero byte reads as true
  std::string Param1, Param2;
};

struct FileReq_Struct {
  std::string Id, Path;
  std::int32_t Position = 0;  // next byte wanted; -1: the requester is done with the file
};

// One piece of a file. The encoder writes only the header; the sender appends the data.
struct FileData_Struct {
  std::int32_t Id = 0;
  std::string Path;
  std::int32_t FileTag = 0;
  std::int32_t FileSize = 0;     // the whole file
  std::int32_t Position = 0;     // where the piece starts in the file
  std::int32_t EndPosition = 0;  // Position + DataLength
  std::int32_t DataLength = 0;   // 0..kMaxPieceLength; 0 marks the end of the file
  std::string Data;              // filled by the decoder
};

struct FilePointMsg_Struct {
  std::string Path;  // server path of the file
  std::string ServerDir;
  std::int32_t FileTag = 0;
  std::int32_t FileSize = 0;
  std::int32_t Received = 0;  // bytes the requester holds already
};

// One offered file. What the fields mean for selection and installation is the update
// programme's business.
struct UpdateFile_Struct {
  std::string Name, RelPath, Version;
  bool InstallIfMissing = false;
  std::string Info2;
  TDateTime Stamp = NowDateTime();  // when the record was made; not on the wire
  std::int32_t Size = 0, PackageSize = 0;
  std::uint8_t RestartKind = 0;  // 2: no restart needed
  std::string PackageName, Info1;

};

struct InheritUpdateFile_Struct {
  std::string Info, Name, RelPath;
  bool InstallIfMissing = false;
  std::string NewRelPath;
  std::uint8_t RestartKind = 2;
};

struct InheritAppUpdate_Struct;

// An offer of files; attached to the "OnAppUpdateMsg" notification.
struct AppUpdate_Struct : TMyClassInfor {
  AppUpdate_Struct() : TMyClassInfor("AppUpdate_Struct") {}

  std::string ServerDir;
  float VersionNumber = 0;
  std::string Info;
  ObjectList<UpdateFile_Struct> Files;           // keyed by Name
  ObjectList<InheritAppUpdate_Struct> Inherits;  // keyed by Name; only in "AppUpdate2"
};

struct InheritAppUpdate_Struct {
  std::string Name;
  std::unique_ptr<AppUpdate_Struct> App;  // kind "App"; none for kind "Non"
  ObjectList<InheritUpdateFile_Struct> Overrides;  // keyed by RelPath + "\" + Name
};

// The key that matches an override to a file of an inherited application.
std::string OverrideKey(std::string_view relPath, std::string_view name);

// ---- encoding: each returns a new byte string, false when a text has no GBK form ----

std::string EncodePing();
std::string EncodePong();
bool EncodeCommonMsgReq(const CommonMsgReq_Struct& message, std::string& out);
bool EncodeCommonMsgRes(const CommonMsgRes_Struct& message, std::string& out);
bool EncodeFileReq(const FileReq_Struct& message, std::string& out);
bool EncodeFileDataHead(const FileData_Struct& message, std::string& out);
bool EncodeFilePoint(const FilePointMsg_Struct& message, std::string& out);
// "AppUpdate" when the offer has no inherits, else "AppUpdate2".
bool EncodeAppUpdate(const AppUpdate_Struct& offer, std::string& out);

// ---- decoding ----

DecodeStatus DecodePing(std::string_view buffer, std::size_t& pos);
DecodeStatus DecodePong(std::string_view buffer, std::size_t& pos);
DecodeStatus DecodeCommonMsgReq(std::string_view buffer, std::size_t& pos,
                                CommonMsgReq_Struct& message);
DecodeStatus DecodeCommonMsgRes(std::string_view buffer, std::size_t& pos,
                                CommonMsgRes_Struct& message);
DecodeStatus DecodeFileReq(std::string_view buffer, std::size_t& pos, FileReq_Struct& message);
DecodeStatus DecodeFilePoint(std::string_view buffer, std::size_t& pos,
                             FilePointMsg_Struct& message);
// Besides the usual results: dataStart is where the data begins once the header is read, and
// missing how many data bytes the buffer lacks (0 on Ok). Incomplete with missing > 0 means the
// header is complete and only data is lacking.
DecodeStatus DecodeFileData(std::string_view buffer, std::size_t& pos, FileData_Struct& message,
                            std::size_t& dataStart, std::size_t& missing);
DecodeStatus DecodeAppUpdate(std::string_view buffer, std::size_t& pos, AppUpdate_Struct& offer);
DecodeStatus DecodeAppUpdate2(std::string_view buffer, std::size_t& pos, AppUpdate_Struct& offer);

}  // namespace vqtts
