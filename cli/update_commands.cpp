// vqtts-cli update: the update client and its installation without a window.

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "Common/file_utils.h"
#include "Common/settings.h"
#include "cli/cli_command.h"
#include "update/network_settings.h"
#include "update/safe_path.h"
#include "update/update_controller.h"

namespace vqtts::cli {
namespace {

// Every option takes a value, and only --data is required.
constexpr std::string_view kUsage =
    "[--server HOST:PORT] [--proxy TYPE://[USER[:PASS]@]HOST:PORT] --data DIR "
    "[--program-dir DIR]";
constexpr std::string_view kSummary = "download and install updates from an update server";
// Consecutive reconnects after a lost connection before giving up.
constexpr int kReconnects = 5;
constexpr auto kReconnectDelay = std::chrono::seconds(2);
// With no progress for this long, counted from the last progress or reconnect, the command gives
// up with failure.
constexpr auto kStallLimit = std::chrono::seconds(60);

// Declared ahead so kUpdate can name it; AppendUpdateCommands registers kUpdate.
int Run(std::span<const std::string_view> args);
const Command kUpdate{"update", kUsage, kSummary, Run};

// %XX escapes, so user names and passwords may hold ':' and '@'.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded, e.g. "p%40ss" gives "p@ss"; a '%' without
    // two hex digits after it is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      // Skips the two hex digits; the loop's ++i steps past the last.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Fails on a missing "://", a scheme other than socks5, socks4 or http (matched in any case), or a
// host and port that ParseHostPort rejects.
bool ParseProxy(std::string_view text, Proxy_Struct& proxy) {
  const std::size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string type(text.substr(0, scheme));
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type == "socks5") {
    proxy.ProxyType = kProxySocks5;
  } else if (type == "socks4") {
    proxy.ProxyType = kProxySocks4;
  } else if (type == "http") {
    proxy.ProxyType = kProxyHttp;
  } else {
    return false;
  }
  std::string_view rest = text.substr(scheme + 3);
  // The last '@' ends the credentials, since a host holds none, so an unescaped '@' in the
  // password still parses.
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view credentials = rest.substr(0, at);
    // The first ':' splits user from password, so only the password may hold an unescaped ':'.
    const std::size_t colon = credentials.find(':');
    proxy.User = PercentDecoded(credentials.substr(0, colon));
    if (colon != std::string_view::npos) {
      proxy.Password = PercentDecoded(credentials.substr(colon + 1));
    } else if (const char* password = std::getenv("VQTTS_PROXY_PASSWORD")) {
      // Keeps the password off the command line, where other users can see it.
      proxy.Password = password;
    }
    rest = rest.substr(at + 1);
  }
  return ParseHostPort(rest, proxy.ProxyHost, proxy.ProxyPort);
}

// Shows the controller's state as lines of text and remembers how it ended.
class TCliView final : public TUpdateView {
 public:
  // Say drops a line equal to the one printed just before.
  void SetConnectionText(std::string_view text) override { Say(text); }
  // Empty message texts are not printed.
  void SetMessageText(std::string_view text) override {
    if (!text.empty()) Say(text);
  }
  void ShowRows(const std::vector<UpdateRow_Struct>& rows) override {
    m_rows = rows;
    // Only the first non-empty rows announce the download and start the timer; later calls just
    // refresh m_rows.
    if (rows.empty() || m_announced) return;
    m_announced = true;
    m_started = true;
    m_start = std::chrono::steady_clock::now();  // the offer is taken: downloading starts
    double bytes = 0;
    // E.g. sizes 200000 and 4 give "downloading 2 files (0.2 MB)".
    for (const auto& row : rows) bytes += row.FileSize;
    std::printf("downloading %zu file%s (%.1f MB)\n", rows.size(), rows.size() == 1 ? "" : "s",
                bytes / 1e6);
    std::fflush(stdout);
  }
  void UpdateRow(int index, const UpdateRow_Struct& row) override {
    m_lastProgress = std::chrono::steady_clock::now();
    // Progress is redrawn in place only on a terminal; piped output gets only the finished-row
    // lines.
    if (m_tty) {
      std::printf("\r  %s %s of %s   ", row.Name.c_str(), row.Progress.c_str(), row.Size.c_str());
      std::fflush(stdout);
    }
    // An index outside the announced rows is ignored.
    if (index >= 0 && static_cast<std::size_t>(index) < m_rows.size()) m_rows[index] = row;
  }
  // The row being downloaded moved on: the rows before it are done.
  void MarkRow(int index) override { FinishRowsBefore(index < 0 ? 0 : index); }
  // Only raises an atomic flag; Run's loop takes it and calls OnProgress on its own thread.
  void PostProgress() override { m_progressPosted = true; }
  void Outcome(UpdateOutcome outcome, std::string_view detail) override {
    m_outcomes.emplace_back(outcome, std::string(detail));
    // A ready download finishes every row not yet printed.
    if (outcome == UpdateOutcome::DownloadReady) FinishRowsBefore(m_rows.size());
    if (outcome == UpdateOutcome::DownloadReady && m_started) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
      double bytes = 0;
      for (const auto& row : m_rows) bytes += row.FileSize;
      std::printf("downloaded %.1f MB in %.3f s (%.1f MB/s)\n", bytes / 1e6, seconds,
                  seconds > 0 ? bytes / 1e6 / seconds : 0.0);
      std::fflush(stdout);
    }
  }

  bool HasOutcome() const { return !m_outcomes.empty(); }
  // exchange clears the flag while reading it, so each posting leads to one OnProgress call.
  bool TakeProgress() { return m_progressPosted.exchange(false); }
  bool TakeOutcome(UpdateOutcome& outcome, std::string& detail) {
    if (m_outcomes.empty()) return false;
    std::tie(outcome, detail) = std::move(m_outcomes.front());
    m_outcomes.pop_front();
    return true;
  }
  std::size_t FileCount() const { return m_rows.size(); }
  auto LastProgress() const { return m_lastProgress; }
  // Called before a reconnect so that the delay does not count toward the stall limit.
  void Touch() { m_lastProgress = std::chrono::steady_clock::now(); }

 private:
  void FinishRowsBefore(std::size_t end) {
    // m_done persists, so each row is printed once and in order: with three rows, MarkRow(2)
    // prints rows 0 and 1, and DownloadReady later prints row 2.
    for (; m_done < end && m_done < m_rows.size(); ++m_done) {
      std::printf("%s  %s %s\n", m_tty ? "\r" : "", m_rows[m_done].Name.c_str(),
                  m_rows[m_done].Size.c_str());
    }
    std::fflush(stdout);
  }

  void Say(std::string_view text) {
    if (text == m_lastSaid) return;
    m_lastSaid = text;
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
  }

  bool m_tty = ::isatty(STDOUT_FILENO) != 0;
  std::string m_lastSaid;
  std::vector<UpdateRow_Struct> m_rows;
  bool m_announced = false;
  std::size_t m_done = 0;
  bool m_started = false;
  // m_lastProgress starts at construction, so the stall limit also covers a server that never
  // sends progress.
  std::chrono::steady_clock::time_point m_start, m_lastProgress = std::chrono::steady_clock::now();
  std::atomic<bool> m_progressPosted{false};
  std::deque<std::pair<UpdateOutcome, std::string>> m_outcomes;
};

// Grows with every stored byte and finished file.
std::int64_t ProgressMark(TUpdateController& controller) {
  // The lock is held while the index and every file's received count are read.
  auto lock = controller.Programme().Lock();
  // E.g. CurrentIndex 1 with files at 5000 and 0 received bytes gives 5001; Run compares marks to
  // tell whether a lost connection made progress.
  std::int64_t mark = controller.Programme().CurrentIndex;
  for (int i = 0; i < controller.Programme().NetFiles.Count(); ++i) {
    mark += controller.Programme().NetFiles.Item(i)->Received;
  }
  return mark;
}

// Up to date and installed go to stdout with kExitOk; any other outcome goes to stderr with
// kExitFailure.
int Finish(UpdateOutcome outcome, const std::string& detail, const TCliView& view,
           const std::string& programFolder) {
  switch (outcome) {
    case UpdateOutcome::UpToDate:
      std::printf("the software in %s is up to date\n", programFolder.c_str());
      return kExitOk;
    case UpdateOutcome::Installed:
      std::printf("updated: %zu download%s installed in %s\n", view.FileCount(),
                  view.FileCount() == 1 ? "" : "s", programFolder.c_str());
      // A "restart" detail adds a hint to start the program again.
      if (detail == "restart") std::printf("restart the program to use the new version\n");
      return kExitOk;
    default:
      std::fprintf(stderr, "vqtts-cli update: %s\n",
                   detail.empty() ? "the update failed" : detail.c_str());
      return kExitFailure;
  }
}

int Run(std::span<const std::string_view> args) {
  std::string server, dataFolder, programFolder;
  Proxy_Struct proxy;
  bool useProxy = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Every option needs a value, so a trailing option such as "update --data" is a usage error;
    // with no arguments the loop is skipped and the --data check fails instead.
    if (i + 1 >= args.size()) return UsageError(kUpdate, "missing value after " + std::string(arg));
    const std::string_view value = args[++i];
    if (arg == "--server") {
      server = value;
    } else if (arg == "--proxy") {
      if (!ParseProxy(value, proxy)) {
        return UsageError(kUpdate, "--proxy needs socks5://, socks4:// or http:// and HOST:PORT");
      }
      useProxy = true;
    } else if (arg == "--data") {
      dataFolder = value;
    } else if (arg == "--program-dir") {
      programFolder = value;
    } else {
      return UsageError(kUpdate, "unknown option " + std::string(arg));
    }
  }
  if (dataFolder.empty()) return UsageError(kUpdate, "--data is required");
  if (!LoadSettings()) return kExitFailure;
  if (programFolder.empty()) programFolder = ProgramFolder();
  // The program folder must exist, while the data folder is created when it is missing.
  if (!FolderExists(programFolder)) {
    std::fprintf(stderr, "vqtts-cli update: %s is not a folder\n", programFolder.c_str());
    return kExitFailure;
  }
  if (!ForceFolders(dataFolder)) {
    std::fprintf(stderr, "vqtts-cli update: cannot create %s\n", dataFolder.c_str());
    return kExitFailure;
  }

  // The program folder's own settings name its update server and the key its offers carry.
  UpdateSettings_Struct settings;
  std::string error;
  const std::string settingsPath = WithSlash(programFolder) + kSettingsFileName;
  if (!LoadUpdateSettings(settingsPath, settings, error)) {
    std::fprintf(stderr, "vqtts-cli update: %s\n", error.c_str());
    return kExitFailure;
  }
  NetworkSettings_Struct& network = NetworkSettings();
  network.ServerHost = settings.Host;
  network.ServerPort = settings.Port;
  // --server overrides the host and port from the program folder's settings.
  if (!server.empty() && !ParseHostPort(server, network.ServerHost, network.ServerPort)) {
    return UsageError(kUpdate, "--server needs HOST:PORT");
  }
  if (network.ServerHost.empty()) {
    return UsageError(kUpdate, "no --server, and " + settingsPath + " names no [Update] Host");
  }
  network.UseProxy = useProxy;
  network.Proxy = proxy;
  // A missing key only warns; the run goes on.
  if (settings.PublicKey.empty()) {
    std::fprintf(stderr,
                 "vqtts-cli update: warning: %s has no [Update] PublicKey; every offer will be "
                 "refused\n",
                 settingsPath.c_str());
  }

  TCliView view;
  UpdateControllerConfig_Struct config;
  config.DataFolder = dataFolder;
  config.ProgramFolder = programFolder;
  config.ServeFolder = programFolder;
  config.PublicKey = settings.PublicKey;
  config.PassPhrase = ProgramPassPhrases().Update;
  TUpdateController controller(config, view);
  // Reconnects are this command's own business; nothing runs after the installation.
  controller.Options.AutoConnect = false;
  controller.Options.AutoUpdate = false;
  // Together with the two options above, the controller neither reconnects nor updates on its own,
  // and installs as soon as a download is ready.
  controller.InstallAtOnce = true;

  UpdateOutcome outcome = UpdateOutcome::UpToDate;
  std::string detail;
  // A download left in the data folder by an earlier run is installed first; a ready outcome is
  // skipped, any other ends the command, and with no outcome it goes on to connect.
  if (FileExists(controller.ProgrammePath())) {
    std::printf("installing the update downloaded before\n");
    controller.TryInstall(false);
    while (view.TakeOutcome(outcome, detail)) {
      if (outcome != UpdateOutcome::DownloadReady) return Finish(outcome, detail, view, programFolder);
    }
  }

  std::printf("connecting to %s:%d%s\n", network.ServerHost.c_str(), network.ServerPort,
              useProxy ? (" through " + network.Proxy.ProxyType + " proxy " +
                          network.Proxy.ProxyHost + ":" + std::to_string(network.Proxy.ProxyPort))
                             .c_str()
                       : "");
  controller.Connect();
  int reconnects = 0;
  std::int64_t progressMark = -1;
  for (;;) {
    // Polls every 10 ms; the view's callbacks only print or queue, and this loop acts on them.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (view.TakeProgress()) controller.OnProgress();
    do {
      controller.MessageTick();
    } while (controller.WaitingNotifications() > 0 && !view.HasOutcome());
    while (view.TakeOutcome(outcome, detail)) {
      if (outcome == UpdateOutcome::DownloadReady) continue;  // installing follows at once
      if (outcome != UpdateOutcome::ConnectionLost && outcome != UpdateOutcome::ConnectionFailed) {
        return Finish(outcome, detail, view, programFolder);
      }
      // A lost connection during a download is made again; the download resumes from its
      // breakpoints. Proxy refusals and connections that never stood are final.
      const std::int64_t mark = ProgressMark(controller);
      // Any progress since the last loss restarts the count, so only five losses in a row with
      // nothing received give up.
      if (mark > progressMark) reconnects = 0;
      progressMark = mark;
      // With no rows, no offer was ever taken, so a connection that fails before downloading ends
      // at once.
      if (view.FileCount() == 0 || ++reconnects > kReconnects) {
        return Finish(outcome, detail, view, programFolder);
      }
      std::printf("reconnecting (%d of %d)\n", reconnects, kReconnects);
      std::fflush(stdout);
      std::this_thread::sleep_for(kReconnectDelay);
      view.Touch();
      controller.Connect();
    }
    // The stall check runs on every pass, even while no outcome arrives.
    if (std::chrono::steady_clock::now() - view.LastProgress() > kStallLimit) {
      std::fprintf(stderr, "vqtts-cli update: no progress for %lld s\n",
                   static_cast<long long>(kStallLimit.count()));
      return kExitFailure;
    }
  }
}

}  // namespace

// The update command joins the command list.
void AppendUpdateCommands(std::vector<Command>& commands) { commands.push_back(kUpdate); }

}  // namespace vqtts::cli
