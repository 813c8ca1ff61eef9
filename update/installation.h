#pragma once
// Installing a finished download: the programme file is read, every download is checked
// against the SHA-256 its offer named, packages are extracted, and each programme file replaces
// its installed copy, which is kept with ".bak" appended.

#include <string>

#include "update/update_programme.h"
#include "update/update_selection.h"

namespace vqtts {

// What the installation shows while it runs; the controller passes it on to its view.
class TInstallObserver {
 public:
  virtual ~TInstallObserver() = default;
  virtual void ListChanged() {}          // the programme was read: show its downloads
  virtual void RowStarted(int /*index*/) {}  // the download being processed
  virtual void Gauges(int /*filePercent*/, int /*partPercent*/) {}
  virtual void KeepResponsive() {}       // let waiting window events run
};

struct InstallResult_Struct {
  bool Ok = false;
  std::string Errors;    // one line per problem, each ended by CR LF
  bool Restart = false;  // an installed file asks for a restart
};

// Reads programmePath under the programme's lock and installs. Nothing is installed when any
// download is missing, fails its check or cannot be extracted.
InstallResult_Struct RunInstallation(TUpdateProgFile& programme, const std::string& programmePath,
                                     std::string_view passPhrase,
                                     const UpdateFolders_Struct& folders,
                                     TInstallObserver& observer);

// Puts source into folder/name. The new file is written beside the old one, the old one is
// renamed to name + ".bak" (an older backup goes) and the new one takes its place; if that
// fails the old file is put back. A replaced file keeps its permissions; a new one is
// executable when it is an ELF program.
bool InstallFile(const std::string& source, const std::string& folder, const std::string& name,
                 std::string* error = nullptr);

}  // namespace vqtts
