// Micwell: installs the MP3 codec driver it carries inside itself and registers it, then tells the
// user that programs must be restarted. No arguments, no window of its own: with a display its
// messages are message boxes, without one they go to standard error.
//
// The system-wide place needs root. When it is not writable and someone is there to answer, the
// program offers to run itself again through pkexec; otherwise, or when that is declined, it
// installs for the current user only.
//
// A package that installs the driver beside Micwell registers that file instead, from its
// maintainer scripts, without any question or message box:
//   Micwell --register      the system registry names the l3codecp.acm in Micwell's folder
//   Micwell --unregister    that entry goes again

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "micwell/embedded_driver.h"
#include "micwell/installer.h"

extern char** environ;

namespace micwell {
namespace {

constexpr const char* kTitle = "音频解码器安装";
constexpr const char* kDriverFailed = "创建解码驱动失败！";
constexpr const char* kRegistryFailed = "注册表访问失败！";
constexpr const char* kRestart = "相关应用程序重启后有效！";
constexpr const char* kElevate =
    "为所有用户安装音频解码器需要管理员权限。是否以管理员身份安装？\n选择“否”则只为当前用户安装。";

bool DisplayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

class TMicwellfrm {
 public:
  TMicwellfrm(int& argc, char** argv) {
    if (DisplayPresent()) {
      m_application = std::make_unique<QApplication>(argc, argv);
      QApplication::setApplicationDisplayName(QString::fromUtf8(kTitle));
    }
  }

  void Show(const char* text) {
    if (m_application) {
      QMessageBox::information(nullptr, QString::fromUtf8(kTitle), QString::fromUtf8(text));
    } else {
      std::fprintf(stderr, "%s: %s\n", kTitle, text);
    }
  }

  // Only asked when someone can answer: a display, or a terminal on standard input.
  bool CanAsk() const { return m_application != nullptr || ::isatty(STDIN_FILENO) == 1; }

  bool Ask(const char* text) {
    if (m_application) {
      return QMessageBox::question(nullptr, QString::fromUtf8(kTitle), QString::fromUtf8(text)) ==
             QMessageBox::Yes;
    }
    std::fprintf(stderr, "%s: %s [y/N] ", kTitle, text);
    char answer[16] = {};
    return std::fgets(answer, sizeof answer, stdin) != nullptr &&
           (answer[0] == 'y' || answer[0] == 'Y');
  }

  bool HasDisplay() const { return m_application != nullptr; }

 private:
  std::unique_ptr<QApplication> m_application;
};

std::string FindInPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + std::string(name);
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::string OwnPath() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

// Runs this program again as root through pkexec. The exit code of the elevated run, or -1 when
// it could not be started; 126 and 127 mean pkexec was dismissed or refused.
int RunElevated(const std::string& pkexec) {
  const std::string self = OwnPath();
  if (self.empty()) return -1;
  char* arguments[] = {const_cast<char*>(pkexec.c_str()), const_cast<char*>(self.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, pkexec.c_str(), nullptr, nullptr, arguments, environ) != 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Install(TMicwellfrm& form, const InstallTarget& target) {
  int result = 0;
  std::string error;
  const std::span<const std::uint8_t> driver = EmbeddedDriver();
  if (driver.empty() || !WriteDriver(target, driver, error)) {
    if (!error.empty()) std::fprintf(stderr, "Micwell: %s\n", error.c_str());
    form.Show(kDriverFailed);
    result = 1;
  }
  error.clear();
  if (!WriteRegistry(target, error)) {
    std::fprintf(stderr, "Micwell: %s\n", error.c_str());
    form.Show(kRegistryFailed);
    result = 1;
  }
  form.Show(kRestart);
  return result;
}

// --register and --unregister: 0 when done, 1 (with the reason on standard error) otherwise.
int RegisterPackagedDriver(bool add) {
  const std::string self = OwnPath();
  const std::string driver =
      self.substr(0, self.find_last_of('/') + 1) + std::string(kDriverFileName);
  std::string error;
  if (add && ::access(driver.c_str(), R_OK) != 0) {
    error = driver + ": not found";
  } else if (add ? RegisterDriverFile(SystemTarget().Registry, driver, error)
                 : UnregisterDriverFile(SystemTarget().Registry, driver, error)) {
    return 0;
  }
  std::fprintf(stderr, "Micwell: %s\n", error.c_str());
  return 1;
}

}  // namespace
}  // namespace micwell

int main(int argc, char** argv) {
  using namespace micwell;
  if (argc == 2 && std::string_view(argv[1]) == "--register") return RegisterPackagedDriver(true);
  if (argc == 2 && std::string_view(argv[1]) == "--unregister")
    return RegisterPackagedDriver(false);
  TMicwellfrm form(argc, argv);
  const InstallTarget system = SystemTarget();
  if (CanWrite(system)) return Install(form, system);

  const std::string pkexec = FindInPath("pkexec");
  // PKEXEC_UID is set in a run that pkexec started: never ask twice.
  if (::geteuid() != 0 && std::getenv("PKEXEC_UID") == nullptr && !pkexec.empty() &&
      form.CanAsk() && form.Ask(kElevate)) {
    const int elevated = RunElevated(pkexec);
    if (elevated == 0) {
      // The elevated run had no display of its own to show its last message on.
      if (form.HasDisplay()) form.Show(kRestart);
      return 0;
    }
    if (elevated != 126 && elevated != 127 && elevated != -1) return elevated;
  }
  return Install(form, UserTarget());
}
