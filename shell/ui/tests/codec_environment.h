#pragma once
// Points this process's codec registry at a temporary system root, with the built driver
// registered there or with nothing at all, and puts the environment back afterwards.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/tests/codec_fixture.h"

namespace vqtts::test {

class TCodecEnvironment {
 public:
  explicit TCodecEnvironment(bool withDriver) {
    if (withDriver) m_ready = m_fixture.InstallSystemDriver();
    Set("VQTTS_SYSROOT", m_fixture.folder.Path(""));
    Set("XDG_CONFIG_HOME", m_fixture.folder.Path("home/.config"));
    Set("XDG_DATA_HOME", m_fixture.folder.Path("home/.local/share"));
    Set("VQTTS_NO_LOCAL_CODEC", "1");
  }
  ~TCodecEnvironment() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
  TCodecEnvironment(const TCodecEnvironment&) = delete;
  TCodecEnvironment& operator=(const TCodecEnvironment&) = delete;

  // Whether the driver was installed as asked.
  bool Ready() const { return m_ready; }

 private:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }

  TCodecFixture m_fixture;
  bool m_ready = true;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace vqtts::test
