/*
 * Checks how codec registry locations come from environment variables and how registered drivers
 * are gathered from a system registry, a user registry and a local driver file. The first test
 * leaves XDG_DATA_HOME, HOME and VQTTS_NO_LOCAL_CODEC set, so later tests in the same process see
 * them.
 */
#include "audio/codec_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

TEST(CodecRegistry, LocationsFollowTheEnvironment) {
  ::setenv("VQTTS_SYSROOT", "/tmp/root/", 1);
  ::setenv("XDG_CONFIG_HOME", "/tmp/config", 1);
  ::setenv("XDG_DATA_HOME", "/tmp/data", 1);
  ::setenv("VQTTS_NO_LOCAL_CODEC", "1", 1);
  // A trailing slash on the root does not double: "/tmp/root/" gives "/tmp/root/etc/...". With
  // VQTTS_NO_LOCAL_CODEC at 1 no local driver is named.
  CodecLocations_Struct l = CodecLocationsFromEnvironment();
  EXPECT_EQ(l.SystemRegistry, "/tmp/root/etc/vqtts/codecs.ini");
  EXPECT_EQ(l.SystemDriverFolder, "/tmp/root/usr/local/lib/vqtts");
  EXPECT_EQ(l.UserRegistry, "/tmp/config/vqtts/codecs.ini");
  EXPECT_EQ(l.UserDriverFolder, "/tmp/data/vqtts/codecs");
  EXPECT_EQ(l.LocalDriver, "");

  ::unsetenv("VQTTS_SYSROOT");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  ::setenv("HOME", "/home/teacher", 1);
  ::setenv("VQTTS_NO_LOCAL_CODEC", "0", 1);
  // Without the root, paths start at "/". An unset XDG_CONFIG_HOME and a relative XDG_DATA_HOME
  // both fall back under HOME, and the value 0 turns the local driver back on.
  l = CodecLocationsFromEnvironment();
  EXPECT_EQ(l.SystemRegistry, "/etc/vqtts/codecs.ini");
  EXPECT_EQ(l.SystemDriverFolder, "/usr/local/lib/vqtts");
  EXPECT_EQ(l.UserRegistry, "/home/teacher/.config/vqtts/codecs.ini");
  EXPECT_EQ(l.UserDriverFolder, "/home/teacher/.local/share/vqtts/codecs");
  EXPECT_EQ(l.LocalDriver, ProgramFolder() + "/l3codecp.acm");
}

TEST(CodecRegistry, ListsSystemThenUserThenLocalDrivers) {
  test::TTempFolder folder;
  CodecLocations_Struct l;
  l.SystemRegistry = folder.Path("system.ini");
  l.SystemDriverFolder = folder.Path("sys");
  l.UserRegistry = folder.Path("user.ini");
  l.UserDriverFolder = folder.Path("usr");
  l.LocalDriver = folder.Path("local.acm");
  // Of the five system entries, wave lacks the msacm. prefix, and a/b.acm and .. are refused. That
  // leaves msacm.abs and msacm.l3codec, with msacm.abs listed first.
  ASSERT_TRUE(
      WriteWholeFile("[Drivers32]\nmsacm.l3codec=l3codecp.acm\nwave=wdmaud.drv\nmsacm.sub=a/b.acm\n"
                     "msacm.up=..\nmsacm.abs=/opt/x.acm\n[drivers.desc]\nl3codecp.acm=MP3 codec\n",
                     l.SystemRegistry));
  // Section name and key prefix match without case. With no [drivers.desc] section, the user entry
  // has an empty description.
  ASSERT_TRUE(WriteWholeFile("[drivers32]\nMSACM.l3codec=l3codecp.acm\n", l.UserRegistry));
  ASSERT_TRUE(WriteWholeFile("x", l.LocalDriver));
  const std::vector<RegisteredCodec_Struct> drivers = ListCodecDrivers(l);
  ASSERT_EQ(drivers.size(), 4u);
  EXPECT_EQ(drivers[0].Alias, "msacm.abs");
  EXPECT_EQ(drivers[0].Path, "/opt/x.acm");
  EXPECT_EQ(drivers[1].Alias, "msacm.l3codec");
  EXPECT_EQ(drivers[1].Path, l.SystemDriverFolder + "/l3codecp.acm");
  EXPECT_EQ(drivers[1].Description, "MP3 codec");
  EXPECT_EQ(drivers[2].Path, l.UserDriverFolder + "/l3codecp.acm");
  EXPECT_EQ(drivers[2].Description, "");
  EXPECT_EQ(drivers[3].Alias, "local");
  EXPECT_EQ(drivers[3].Path, l.LocalDriver);

  // The local entry is listed only while its file exists.
  std::remove(l.LocalDriver.c_str());
  EXPECT_EQ(ListCodecDrivers(l).size(), 3u);
}

}  // namespace
}  // namespace vqtts
