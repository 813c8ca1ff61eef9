/*
 * Runs the outside programs the update tests talk to and builds release folders for the server to
 * serve. TChildProcess forks a program into its own process group and sends its output to a log
 * file. The server and proxy wrappers each own one such process, fix or discover a loopback port,
 * and report success only once that port accepts connections. The server's log is read back to
 * learn the port it picked. MakeSampleRelease uses MakeSigningKeys and PutFile to lay out keys,
 * release files, a package and a manifest.
 */
#include "update/tests/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <thread>

#include "Common/file_utils.h"
#include "storage/package.h"
#include "update/network_settings.h"
#include "update/offer_signature.h"

namespace vqtts::test {
namespace {

// Port and address are stored in network byte order; port 0 lets bind pick the port.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// Binding to port 0 makes the system assign a port, which getsockname reports. The socket is
// closed right away so the caller can bind that port itself. Returns 0 when bind or getsockname
// fails.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// Tries a new socket and connection about every 20 ms until one succeeds or timeoutMs runs out.
bool WaitForPort(int port, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Any earlier child is stopped first, so one object tracks at most one process.
bool TChildProcess::Start(const std::vector<std::string>& argv, const std::string& logPath) {
  Stop();
  m_logPath = logPath;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // In the child, execv runs argv[0] as a path without searching PATH, so callers pass full paths.
  // If exec fails, the child exits with 127 and Start has already returned true; that failure
  // shows only as a port that never opens.
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
    }
    ::setpgid(0, 0);  // its own group, so helpers it forks are stopped with it
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  m_pid = pid;
  return true;
}

// SIGTERM goes to the group and to the pid itself, because the child may not have made its own
// group yet when Stop runs early. Stop then polls 200 times at 10 ms, about 2 s. If the child does
// not end by then, group and child get SIGKILL and are waited for without a limit.
void TChildProcess::Stop() {
  if (m_pid <= 0) return;
  ::kill(-m_pid, SIGTERM);
  ::kill(m_pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      ::kill(-m_pid, SIGKILL);  // anything of its group still there
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-m_pid, SIGKILL);
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
}

std::string TChildProcess::Log() const { return ReadFile(m_logPath); }

bool TUpdateServerProcess::Start(const std::string& root, const std::string& keyFile,
                                 const std::string& logPath,
                                 const std::vector<std::string>& extra, int port) {
  std::vector<std::string> argv = {std::string(VQTTS_PROGRAM_DIR) + "/vqtts-update-server",
                                   "--root", root, "--port", std::to_string(port),
                                   "--listen", "127.0.0.1"};
  if (!keyFile.empty()) {
    argv.push_back("--key");
    argv.push_back(keyFile);
  }
  argv.insert(argv.end(), extra.begin(), extra.end());
  if (!m_process.Start(argv, logPath)) return false;
  // The port comes from the server's log line that announces it, for a picked port and a given one
  // alike. The log is polled 500 times at 10 ms, and the port must then accept a connection within
  // WaitForPort's 5000 ms default.
  static const std::regex kPort("on 127\\.0\\.0\\.1 port ([0-9]+)");
  for (int i = 0; i < 500; ++i) {
    std::smatch match;
    const std::string log = m_process.Log();
    if (std::regex_search(log, match, kPort)) {
      m_port = std::stoi(match[1]);
      return WaitForPort(m_port);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Assigning a fresh NetworkSettings_Struct first clears whatever an earlier test left there, such
// as a proxy.
void TUpdateServerProcess::PointClientsHere() const {
  NetworkSettings() = NetworkSettings_Struct{};
  NetworkSettings().ServerHost = "127.0.0.1";
  NetworkSettings().ServerPort = m_port;
}

// m_port must already be set, because readiness is judged by that port accepting a connection.
bool TProxyProcess::Run(const std::vector<std::string>& argv, const std::string& logPath) {
  return m_process.Start(argv, logPath) && WaitForPort(m_port);
}

bool TProxyProcess::StartTinyproxy(const std::string& folder, int connectPort,
                                   const std::string& user, const std::string& password) {
  // BasicAuth is written only when a user is given. -d keeps tinyproxy in the foreground, so the
  // forked pid is the process that Stop ends.
  m_port = FreePort();
  std::string config = "Port " + std::to_string(m_port) +
                       "\nListen 127.0.0.1\nAllow 127.0.0.1\nConnectPort " +
                       std::to_string(connectPort) + "\nMaxClients 20\n";
  if (!user.empty()) config += "BasicAuth " + user + " " + password + "\n";
  const std::string path = folder + "/tinyproxy.conf";
  return PutFile(folder, "tinyproxy.conf", config) &&
         Run({"/usr/bin/tinyproxy", "-d", "-c", path}, folder + "/tinyproxy.log");
}

bool TProxyProcess::StartDante(const std::string& folder) {
  m_port = FreePort();
  std::string config = "logoutput: stderr\ninternal: 127.0.0.1 port = " + std::to_string(m_port) +
                       "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n";
  // The user lines are added only when running as root. The rules let loopback clients reach
  // loopback targets over TCP without authentication.
  if (::geteuid() == 0) config += "user.privileged: root\nuser.unprivileged: nobody\n";
  config +=
      "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
      "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 protocol: tcp }\n";
  const std::string path = folder + "/danted.conf";
  return PutFile(folder, "danted.conf", config) &&
         Run({"/usr/sbin/danted", "-f", path, "-N", "1", "-p", folder + "/danted.pid"},
             folder + "/danted.log");
}

bool TProxyProcess::StartMicrosocks(const std::string& folder, const std::string& user,
                                    const std::string& password) {
  m_port = FreePort();
  return Run({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_port), "-u", user,
              "-P", password},
             folder + "/microsocks.log");
}

// The secret key is written with a trailing newline and then limited to mode 0600, so only its
// owner can read it.
TSigningKeys MakeSigningKeys(const std::string& folder) {
  TSigningKeys keys;
  GenerateSigningKeys(keys.PublicKey, keys.SecretKey);
  keys.SecretFile = folder + "/update.key";
  PutFile(folder, "update.key", keys.SecretKey + "\n");
  ::chmod(keys.SecretFile.c_str(), 0600);
  return keys;
}

// The && chain stops at the first write that fails. Seeds 11, 12 and 13 give the random files
// different contents, so a file installed in the wrong place does not compare equal.
bool MakeSampleRelease(const std::string& folder, TSampleRelease& sample) {
  sample.Keys = MakeSigningKeys(folder);
  sample.Release = folder + "/release";
  sample.Program = folder + "/program/";
  sample.Data = folder + "/data/";
  const std::string& release = sample.Release;
  if (!(ForceFolders(sample.Program) && ForceFolders(sample.Data) &&
        PutFile(sample.Program, "tool", "old tool") &&
        PutFile(release, "VQTTS/tool", RandomBytes(300000, 11)) &&
        PutFile(release, "VQTTS/Doc/readme.txt", "read me") &&
        PutFile(release, "VQTTS/m.dat", RandomBytes(70000, 12)) &&
        PutFile(release, "VQTTS/optional.dat", "only if installed") &&
        PutFile(folder, "samples/one.vqtts", RandomBytes(90000, 13)) &&
        PutFile(folder, "samples/two.vqtts", "second sample"))) {
    return false;
  }
  const std::vector<PackageItem_Struct> samples = {
      {folder + "/samples/one.vqtts", "[APPDATA]\\Demo", "one.vqtts"},
      {folder + "/samples/two.vqtts", "[APPDATA]\\Demo", "two.vqtts"}};
  std::string error;
  if (!WritePackage(release + "/VQTTS/Samples.zid", samples, {}, error)) return false;
  // m.dat names its release file through source, and both samples name Samples.zid, the package
  // written just above, as their package.
  return PutFile(release, "manifest.json", R"({
      "application": "VQTTS", "version": 2.05, "serverDir": "VQTTS",
      "files": [
        {"name": "tool", "restart": 1},
        {"name": "readme.txt", "path": "Doc", "installIfMissing": true},
        {"name": "m.dat", "path": "[APPDATA]\\SysRes", "installIfMissing": true, "source": "VQTTS/m.dat"},
        {"name": "optional.dat"},
        {"name": "one.vqtts", "path": "[APPDATA]\\Demo", "package": "Samples.zid", "installIfMissing": true},
        {"name": "two.vqtts", "path": "[APPDATA]\\Demo", "package": "Samples.zid", "installIfMissing": true}
      ]})");
}

bool PutFile(const std::string& root, const std::string& relative, const std::string& bytes) {
  const std::string path = root + "/" + relative;
  return ForceFolders(Folder(path)) && WriteWholeFile(bytes, path);
}

// Returns "<missing>" on failure, so a missing file never compares equal to an expected empty
// text.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, bytes) ? bytes : std::string("<missing>");
}

// The same seed always gives the same bytes; each byte is the low 8 bits of one mt19937 output.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

}  // namespace vqtts::test
