#pragma once
// The update programme: what an offer made the client download (NetFiles, in order) and what it
// will install (UpdateFiles). It is shared by the controller and the client thread under one
// lock, and saved as "UpdateProg.upf" once every file is downloaded.

#include <cstdint>
#include <mutex>
#include <string>

#include "Common/byte_stream.h"
#include "Common/object_list.h"
#include "Common/record_io.h"
#include "update/messages.h"
#include "update/net_file.h"

namespace vqtts {

inline constexpr std::string_view kProgrammeTag = "UPDATEPROG******";
inline constexpr std::string_view kProgrammeFileName = "UpdateProg.upf";

struct UpdateProgress_Struct {
  FileCommonHead_Struct Head{std::string(kProgrammeTag), 1.0f};
  std::string ServerDir;
  float VersionNumber = 0;
  ObjectList<UpdateFile_Struct> UpdateFiles;  // to install, keyed by Name
  ObjectList<NetFile_Struct> NetFiles;        // to download, in order, keyed by Name
  std::string DownloadDir;                    // native, ending in "/"
  std::int32_t CurrentIndex = 0;              // the entry being downloaded

  void Reset();

  // Head, ServerDir, VersionNumber, DownloadDir, "!END!", then the two lists; every text
  // (head texts included) enciphered under passPhrase, numbers plain. Reading replaces both
  // lists and fails as a whole.
  bool Write(TByteStream& stream, std::string_view passPhrase);
  bool Read(TByteStream& stream, std::string_view passPhrase);
  // Saving replaces the file only once the new one is complete.
  bool SaveToFile(const std::string& path, std::string_view passPhrase, std::string* error);
  bool LoadFromFile(const std::string& path, std::string_view passPhrase);
};

// The programme with its lock. Hold Lock() around every access from either thread, and only
// briefly: never while sending or storing data. The lock may be taken again by the thread that
// holds it: the installation holds it while the window handles waiting events.
class TUpdateProgFile : public UpdateProgress_Struct {
 public:
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_lock); }

 private:
  std::recursive_mutex m_lock;
};

}  // namespace vqtts
