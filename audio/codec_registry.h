#pragma once
// Where codec drivers are registered. Like the Audio Compression Manager's registry, a codec
// registry is an INI file: [Drivers32] maps an alias "msacm.NAME" to a driver file, [drivers.desc]
// maps the driver file to its description.
//
//   system    $VQTTS_SYSROOT/etc/vqtts/codecs.ini, driver files in
//   $VQTTS_SYSROOT/usr/local/lib/vqtts/ per user  $XDG_CONFIG_HOME/vqtts/codecs.ini (~/.config),
//   driver files in
//             $XDG_DATA_HOME/vqtts/codecs/ (~/.local/share)
//   local     the program folder's own l3codecp.acm, unless VQTTS_NO_LOCAL_CODEC=1
//
// A driver value is a plain file name, found in its registry's driver folder, or an absolute
// path. Anything else (a relative path with separators) is ignored, so an entry can never point
// outside the folders above by accident.

#include <string>
#include <string_view>
#include <vector>

namespace vqtts {

inline constexpr std::string_view kCodecDriverFileName = "l3codecp.acm";
inline constexpr std::string_view kCodecDriverAlias = "msacm.l3codec";
inline constexpr std::string_view kCodecRegistryDriversSection = "Drivers32";
inline constexpr std::string_view kCodecRegistryDescriptionSection = "drivers.desc";

struct CodecLocations_Struct {
  std::string SystemRegistry;
  std::string SystemDriverFolder;
  std::string UserRegistry;
  std::string UserDriverFolder;
  std::string LocalDriver;  // empty: no local driver is considered
};

// The locations for this process, from VQTTS_SYSROOT, XDG_CONFIG_HOME, XDG_DATA_HOME, HOME,
// VQTTS_NO_LOCAL_CODEC and the program folder.
CodecLocations_Struct CodecLocationsFromEnvironment();

struct RegisteredCodec_Struct {
  std::string Alias;        // "msacm.l3codec"; "local" for the program folder's driver
  std::string Path;         // the driver file to load
  std::string Description;  // from [drivers.desc], may be empty
};

// The system registry's drivers, then the per-user ones, then the local driver when its file
// exists. Aliases that do not start with "msacm." are not codecs and are left out.
std::vector<RegisteredCodec_Struct> ListCodecDrivers(const CodecLocations_Struct& locations);

}  // namespace vqtts
