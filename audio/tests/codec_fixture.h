#pragma once
// Registry locations for tests: a temporary system root with the built driver registered in it,
// or with nothing registered. Nothing outside the temporary folder is read or written.

#include <filesystem>
#include <string>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "audio/codec_registry.h"

namespace vqtts::test {

inline std::string BuiltDriverPath() { return std::string(VQTTS_PROGRAM_DIR) + "/l3codecp.acm"; }

class TCodecFixture {
 public:
  TCodecFixture() {
    locations.SystemRegistry = folder.Path("etc/vqtts/codecs.ini");
    locations.SystemDriverFolder = folder.Path("usr/local/lib/vqtts");
    locations.UserRegistry = folder.Path("home/.config/vqtts/codecs.ini");
    locations.UserDriverFolder = folder.Path("home/.local/share/vqtts/codecs");
  }

  // Copies the built driver into the system driver folder and registers it.
  bool InstallSystemDriver() {
    ForceFolders(locations.SystemDriverFolder);
    ForceFolders(folder.Path("etc/vqtts"));
    std::error_code error;
    std::filesystem::copy_file(BuiltDriverPath(), locations.SystemDriverFolder + "/l3codecp.acm",
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error && WriteWholeFile(
                         "[Drivers32]\nmsacm.l3codec=l3codecp.acm\n"
                         "[drivers.desc]\nl3codecp.acm=MPEG Layer-3 codec (LAME and mpg123)\n",
                         locations.SystemRegistry);
  }

  TTempFolder folder;
  CodecLocations_Struct locations;
};

}  // namespace vqtts::test
