#pragma once
// What Micwell installs and where: the codec driver file and its two registry entries. Kept free
// of any VQTTS library; the paths follow the codec registry's rules (audio/codec_registry.h), and
// the tests check that the program finds what is installed here.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace micwell {

inline constexpr std::string_view kDriverFileName = "l3codecp.acm";
inline constexpr std::string_view kDriverAlias = "msacm.l3codec";
inline constexpr std::string_view kDriverDescription =
    "MPEG Layer-3 codec (LAME encoder, mpg123 decoder)";
// The alias of a driver that a package installed in its own folder, so that its entry and the one
// Micwell makes for /usr/local never replace each other.
inline constexpr std::string_view kPackageDriverAlias = "msacm.vqtts";

struct InstallTarget {
  std::string DriverFolder;
  std::string Registry;  // the codecs.ini to update
};

// $VQTTS_SYSROOT/usr/local/lib/vqtts and $VQTTS_SYSROOT/etc/vqtts/codecs.ini.
InstallTarget SystemTarget();
// $XDG_DATA_HOME/vqtts/codecs and $XDG_CONFIG_HOME/vqtts/codecs.ini (defaults under $HOME).
InstallTarget UserTarget();

// Creates the target's folders as needed; true when this process may write both.
bool CanWrite(const InstallTarget& target);

// Writes the driver into the target's driver folder. The new file is written beside the old one
// and renamed over it, so a program that has the old driver loaded keeps a whole file.
bool WriteDriver(const InstallTarget& target, std::span<const std::uint8_t> driver,
                 std::string& error);

// Sets [Drivers32] msacm.l3codec and [drivers.desc] l3codecp.acm in the target's registry,
// keeping every other line; creates the file and sections when missing. Same replacement rule.
bool WriteRegistry(const InstallTarget& target, std::string& error);

// Package scripts: sets [Drivers32] msacm.vqtts=driverPath (an absolute path) and its
// [drivers.desc] line in registry, keeping every other line.
bool RegisterDriverFile(const std::string& registry, const std::string& driverPath,
                        std::string& error);

// Removes what RegisterDriverFile wrote. A registry left without any entry is deleted, and its
// folder too when nothing else is in it, so that removing the package leaves nothing behind.
bool UnregisterDriverFile(const std::string& registry, const std::string& driverPath,
                          std::string& error);

// text with key=value set in section: the first matching line is replaced, others are kept;
// section and key names compare ignoring ASCII case.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// text without the key's lines in section (compared as SetIniValue does).
std::string RemoveIniValue(std::string_view text, std::string_view section, std::string_view key);

// True when text holds a key=value line in any section.
bool HasIniValues(std::string_view text);

}  // namespace micwell
