#pragma once
// Real services for the update tests: child processes (the update server, proxies) started on
// loopback with ports of their own and stopped when the test ends, and release folders for the
// server to serve.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vqtts::test {

// A TCP port on loopback that nothing listens on right now.
int FreePort();
// True once something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, int timeoutMs = 5000);

// A program run with arguments, its standard output and error going to a file. Stopped (SIGTERM,
// then SIGKILL) and reaped when destroyed.
class TChildProcess {
 public:
  TChildProcess() = default;
  ~TChildProcess() { Stop(); }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Start(const std::vector<std::string>& argv, const std::string& logPath);
  void Stop();
  bool Running() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  std::string Log() const;

 private:
  pid_t m_pid = -1;
  std::string m_logPath;
};

// vqtts-update-server serving a release folder on a port it picks itself, or on a given one
// (a server that comes back where it was).
class TUpdateServerProcess {
 public:
  // False (with the server's output in Log) when it does not come up. extra: more options.
  bool Start(const std::string& root, const std::string& keyFile, const std::string& logPath,
             const std::vector<std::string>& extra = {}, int port = 0);
  int Port() const { return m_port; }
  pid_t Pid() const { return m_process.Pid(); }
  std::string Log() const { return m_process.Log(); }
  void Stop() { m_process.Stop(); }
  // Points this process's update connection (NetworkSettings) at the server, without a proxy.
  void PointClientsHere() const;

 private:
  TChildProcess m_process;
  int m_port = 0;
};

// A proxy on loopback: tinyproxy (HTTP CONNECT), Dante (SOCKS 5 without a user and SOCKS 4) or
// microsocks (SOCKS 5 with a user).
class TProxyProcess {
 public:
  bool StartTinyproxy(const std::string& folder, int connectPort, const std::string& user = {},
                      const std::string& password = {});
  bool StartDante(const std::string& folder);
  bool StartMicrosocks(const std::string& folder, const std::string& user,
                       const std::string& password);
  int Port() const { return m_port; }
  std::string Log() const { return m_process.Log(); }

 private:
  bool Run(const std::vector<std::string>& argv, const std::string& logPath);
  TChildProcess m_process;
  int m_port = 0;
};

// A key pair for signing offers, Base64 texts; the secret key is also written to a file.
struct TSigningKeys {
  std::string PublicKey, SecretKey, SecretFile;
};
TSigningKeys MakeSigningKeys(const std::string& folder);

// The release the client tests update from, below a folder of the test's: release/ with its
// manifest, program/ holding an old "tool" the release replaces (and asks a restart for),
// data/, and the signing keys (update.key). The release offers "tool" (300000 bytes),
// "Doc\readme.txt" ("read me", installed where missing), "m.dat" for the data folder's SysRes,
// "optional.dat" (only where present) and the package Samples.zid with samples/one.vqtts and
// samples/two.vqtts ("second sample") for the data folder's Demo.
struct TSampleRelease {
  std::string Release, Program, Data;  // Program and Data end in "/"
  TSigningKeys Keys;
};
// False when a file cannot be written.
bool MakeSampleRelease(const std::string& folder, TSampleRelease& sample);

// Writes bytes to root + "/" + relative, creating folders.
bool PutFile(const std::string& root, const std::string& relative, const std::string& bytes);
std::string ReadFile(const std::string& path);
// Random bytes from a fixed seed.
std::string RandomBytes(std::size_t size, unsigned seed);

}  // namespace vqtts::test
