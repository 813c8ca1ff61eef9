// vqtts-update-server: serves a release folder to VQTTS update clients.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/file_utils.h"
#include "update/offer_signature.h"
#include "update/server/manifest.h"
#include "update/server/manifest_writer.h"
#include "update/server/update_server.h"

namespace vqtts {
namespace {

constexpr const char* kUsage =
    "usage: vqtts-update-server --root DIR --port N [--listen ADDRESS] [--key SECRET_KEY_FILE]\n"
    "                           [--max-connections N] [--max-per-address N]\n"
    "       vqtts-update-server keygen SECRET_KEY_FILE\n"
    "       vqtts-update-server manifest DIR --version V [--server-dir NAME] [--application ID]\n"
    "\n"
    "Serves the release described by DIR/manifest.json (see update/server/README.md) on TCP\n"
    "port N (0 picks a free port; the chosen one is printed). With --key the offer is signed;\n"
    "clients refuse offers that are not signed with the key their vqtts.ini names. The key\n"
    "file must be readable by its owner only. At most 256 clients are served at once, 32 of\n"
    "them from one address, unless --max-connections and --max-per-address say otherwise.\n"
    "keygen writes a new secret key to SECRET_KEY_FILE (readable by its owner only) and prints\n"
    "the line to put into the clients' vqtts.ini.\n"
    "manifest prints a manifest.json offering every file below DIR/NAME (default NAME: VQTTS),\n"
    "laid out as in the program folder, for release V of application ID (default VQTTS).\n";

// Prints the problem, if any, and the usage to standard error; 2 marks a command-line error,
// unlike the 1 returned when the work itself fails.
int Usage(const std::string& problem = {}) {
  if (!problem.empty()) std::fprintf(stderr, "vqtts-update-server: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int Keygen(const std::string& path) {
  std::string publicKey, secretKey;
  if (!GenerateSigningKeys(publicKey, secretKey)) {
    std::fprintf(stderr, "vqtts-update-server: cannot make a key pair\n");
    return 1;
  }
  // Never overwrite a key: clients in the field may depend on it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL makes the open fail when the file already exists, and mode 0600 limits it to its owner
  // (the process umask can only remove bits).
  if (fd < 0) {
    std::fprintf(stderr, "vqtts-update-server: cannot create %s (it must not exist yet)\n",
                 path.c_str());
    return 1;
  }
  const std::string text = secretKey + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // A short write and a failed close both count as failure; the half-written file is removed so a
  // later keygen can create it again.
  if (::close(fd) != 0 || !written) {
    std::fprintf(stderr, "vqtts-update-server: cannot write %s\n", path.c_str());
    ::unlink(path.c_str());
    return 1;
  }
  // Only the public key is printed; the secret key goes to the file alone.
  std::printf("Secret key written to %s; keep it on the server only.\n"
              "Put this line into the [Update] section of the clients' vqtts.ini:\n"
              "PublicKey=%s\n",
              path.c_str(), publicKey.c_str());
  return 0;
}

// The secret key of a file only its owner can read or change; false with the reason.
bool ReadSecretKey(const std::string& path, std::string& secretKey, std::string& publicKey,
                   std::string& error) {
  // The file is opened first so fstat checks the permissions of that same file.
  const int fd = OpenRegularFile(path, false, &error);
  if (fd < 0) {
    error = path + " " + error;
    return false;
  }
  struct stat info {};
  // Any permission bit for group or others (mask 077) fails the check.
  const bool private_ = ::fstat(fd, &info) == 0 && (info.st_mode & 077) == 0;
  ::close(fd);
  if (!private_) {
    error = path +
            " can be read or changed by others than its owner; make it private with "
            "chmod 600 " +
            path + " (and consider the key known: make a new one)";
    return false;
  }
  std::string text;
  if (!ReadWholeFile(path, text, 4096, &error)) {
    error = path + " " + error;
    return false;
  }
  // Trailing newlines, carriage returns and blanks are cut, so a key written by keygen with its
  // "\n" reads back unchanged.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  secretKey = text;
  // Deriving the public key doubles as the check that the text is a usable secret key, and it
  // gives the line printed for clients.
  if (!PublicKeyOf(secretKey, publicKey)) {
    error = path + " holds no valid secret key";
    return false;
  }
  return true;
}

// A whole number from 1 to 100000 for option name; false with the reason.
bool ParseCount(const std::string& name, const std::string& value, int& count, std::string& error) {
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  // end must reach the terminating zero, so "12x" and " " fail; "0" and "100001" fail the range.
  if (value.empty() || *end != '\0' || number < 1 || number > 100000) {
    error = name + " needs a number from 1 to 100000";
    return false;
  }
  count = static_cast<int>(number);
  return true;
}

int Manifest(const std::vector<std::string_view>& args) {
  ManifestDraft_Struct draft;
  draft.ServerDir = "VQTTS";
  std::string root;
  bool versionGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The one argument without "--" is the folder; a second one is refused.
    if (!arg.starts_with("--")) {
      if (!root.empty()) return Usage("manifest takes one folder");
      root = arg;
      continue;
    }
    // Every option takes the next argument as its value, and ++i skips over it.
    if (i + 1 >= args.size()) return Usage("missing value after " + std::string(arg));
    const std::string value(args[++i]);
    if (arg == "--version") {
      char* end = nullptr;
      draft.Version = std::strtod(value.c_str(), &end);
      // !(Version > 0) also refuses NaN, for which every comparison is false; "2.05" passes, while
      // "0" and "-1" fail.
      if (value.empty() || *end != '\0' || !(draft.Version > 0)) {
        return Usage("--version needs a release number such as 2.05");
      }
      versionGiven = true;
    } else if (arg == "--server-dir") {
      draft.ServerDir = value;
    } else if (arg == "--application") {
      draft.Application = value;
    } else {
      return Usage("unknown option " + std::string(arg));
    }
  }
  // Of the options only --version is required; the server folder falls back to VQTTS.
  if (root.empty() || !versionGiven) return Usage("manifest needs the folder and --version");
  std::string json, error;
  if (!DraftManifest(root, draft, json, error)) {
    std::fprintf(stderr, "vqtts-update-server: %s\n", error.c_str());
    return 1;
  }
  // The manifest is the only thing written to standard output; errors go to standard error.
  std::fputs(json.c_str(), stdout);
  return 0;
}

int Serve(const std::vector<std::string_view>& args) {
  std::string root, keyFile, listen = "0.0.0.0";
  int port = -1;
  ServerLimits_Struct limits;
  std::string problem;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Unlike manifest, every argument here is an option followed by its value; a trailing option
    // without one is an error.
    if (i + 1 >= args.size()) return Usage("missing value after " + std::string(arg));
    const std::string value(args[++i]);
    if (arg == "--root") {
      root = value;
    } else if (arg == "--port") {
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      // 0 is allowed: the server then picks a free port, read back through server.Port() below.
      if (value.empty() || *end != '\0' || number < 0 || number > 65535) {
        return Usage("--port needs a number from 0 to 65535");
      }
      port = static_cast<int>(number);
    } else if (arg == "--key") {
      keyFile = value;
    } else if (arg == "--listen") {
      listen = value;
    } else if (arg == "--max-connections") {
      if (!ParseCount(std::string(arg), value, limits.MaxConnections, problem)) {
        return Usage(problem);
      }
    } else if (arg == "--max-per-address") {
      if (!ParseCount(std::string(arg), value, limits.MaxConnectionsPerAddress, problem)) {
        return Usage(problem);
      }
    } else {
      return Usage("unknown option " + std::string(arg));
    }
  }
  // port starts at -1, so a missing --port is told apart from --port 0.
  if (root.empty() || port < 0) return Usage("--root and --port are required");

  Release_Struct release;
  std::string error;
  // LoadRelease reads and checks manifest.json and the files it names before anything listens.
  if (!LoadRelease(root, release, error)) {
    std::fprintf(stderr, "vqtts-update-server: %s\n", error.c_str());
    return 1;
  }
  // Without a key the offer goes out unsigned, and the server still runs.
  if (keyFile.empty()) {
    std::fprintf(stderr, "vqtts-update-server: warning: no --key; clients refuse unsigned offers\n");
  } else {
    std::string secretKey, publicKey;
    if (!ReadSecretKey(keyFile, secretKey, publicKey, error)) {
      std::fprintf(stderr, "vqtts-update-server: %s\n", error.c_str());
      return 1;
    }
    // The offer is signed in place before it is encoded, so the encoded offer carries the
    // signature.
    if (!SignOffer(release.Offer, secretKey)) {
      std::fprintf(stderr, "vqtts-update-server: %s holds no valid secret key\n", keyFile.c_str());
      return 1;
    }
    std::printf("offer signed; clients need PublicKey=%s\n", publicKey.c_str());
  }
  std::string encodedOffer;
  // The offer is encoded once here, and those bytes are passed to the server.
  if (!EncodeAppUpdate(release.Offer, encodedOffer)) {
    std::fprintf(stderr, "vqtts-update-server: the offer cannot be encoded\n");
    return 1;
  }
  TUpdateServer server(
      release, encodedOffer,
      [](std::string_view line) {
        std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
        std::fflush(stdout);
      },
      10000, limits);
  if (!server.Listen(listen, port, error)) {
    std::fprintf(stderr, "vqtts-update-server: %s\n", error.c_str());
    return 1;
  }
  // server.Port() gives the port actually bound, which differs from port when 0 was asked for.
  std::printf("serving %s (%s %.2f, %zu files) on %s port %d\n", root.c_str(),
              release.Application.c_str(), static_cast<double>(release.Version),
              release.Served.size(), listen.c_str(), server.Port());
  std::fflush(stdout);
  server.Run();
  return 0;
}

}  // namespace
}  // namespace vqtts

int main(int argc, char** argv) {
  // The program name is left out, so args[0] is the first real argument.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return vqtts::Usage();
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(vqtts::kUsage, stdout);
    return 0;
  }
  if (args[0] == "keygen") {
    if (args.size() != 2) return vqtts::Usage("keygen needs the secret key file");
    return vqtts::Keygen(std::string(args[1]));
  }
  // manifest gets its arguments without the subcommand word; anything else, including a leading
  // option, is read as serving options.
  if (args[0] == "manifest") return vqtts::Manifest({args.begin() + 1, args.end()});
  return vqtts::Serve(args);
}
