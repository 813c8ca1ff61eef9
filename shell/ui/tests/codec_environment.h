#pragma once
// Points this process's codec registry at a temporary system root, with the built driver
// registered there or with nothing at all, and puts the environment back afterwards.

#include "Common/tests/scoped_environment.h"
#include "audio/tests/codec_fixture.h"

namespace vqtts::test {

class TCodecEnvironment {
 public:
  explicit TCodecEnvironment(bool withDriver) {
    if (withDriver) m_ready = m_fixture.InstallSystemDriver();
    m_environment.Set("VQTTS_SYSROOT", m_fixture.folder.Path(""));
    m_environment.Set("XDG_CONFIG_HOME", m_fixture.folder.Path("home/.config"));
    m_environment.Set("XDG_DATA_HOME", m_fixture.folder.Path("home/.local/share"));
    m_environment.Set("VQTTS_NO_LOCAL_CODEC", "1");
  }
  TCodecEnvironment(const TCodecEnvironment&) = delete;
  TCodecEnvironment& operator=(const TCodecEnvironment&) = delete;

  // Whether the driver was installed as asked.
  bool Ready() const { return m_ready; }

 private:
  TCodecFixture m_fixture;
  bool m_ready = true;
  TScopedEnvironment m_environment;  // after the fixture: put back before its folder goes
};

}  // namespace vqtts::test
