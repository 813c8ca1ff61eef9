/*
 * Turns a release folder's manifest.json into a Release_Struct: the offer clients receive, plus a
 * map from the wire paths clients request to the local files behind them. LoadRelease reads and
 * parses the text, clears the release and lets a TManifestReader fill it. The reader throws a
 * runtime_error on the first bad entry, and LoadRelease turns that into its error text with the
 * path. The reader takes the top-level application first, then each inherit with its own
 * application and overrides. m_sources links an override back to the file read for that inherit's
 * application, and the finished offer is encoded once to check it can be written.
 */
#include "update/server/manifest.h"

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "Common/file_utils.h"
#include "Common/settings.h"
#include "Common/text_codec.h"
#include "Common/version_text.h"
#include "storage/package.h"
#include "update/offer_signature.h"
#include "update/safe_path.h"

namespace vqtts {
namespace {

using nlohmann::json;

// Reads one release description; throws std::runtime_error with a message on bad input, which
// LoadRelease turns into its error text.
class TManifestReader {
 public:
  TManifestReader(std::string root, Release_Struct& release)
      : m_root(WithSlash(std::move(root))), m_release(release) {}

  void Read(const json& manifest) {
    Expect(manifest.is_object(), "manifest.json must hold one object");
    // application is the only required top-level text; version defaults to 0.0 when absent.
    m_release.Application = Text(manifest, "application", "", true);
    const json version = manifest.value("version", json(0.0));
    Expect(version.is_number(), "\"version\" must be a number");
    m_release.Version = version.get<float>();
    ReadApplication(manifest, m_release.Offer, "");
    if (manifest.contains("inherits")) {
      const json& inherits = manifest["inherits"];
      Expect(inherits.is_array(), "\"inherits\" must be a list");
      for (const json& entry : inherits) ReadInherit(entry);
    }
  }

 private:
  static void Expect(bool condition, const std::string& message) {
    if (!condition) throw std::runtime_error(message);
  }

  static std::string Text(const json& object, const char* key, const std::string& fallback,
                          bool required = false) {
    if (!object.contains(key)) {
      Expect(!required, std::string("\"") + key + "\" is missing");
      return fallback;
    }
    Expect(object[key].is_string(), std::string("\"") + key + "\" must be a text");
    return object[key].get<std::string>();
  }

  static bool Flag(const json& object, const char* key, bool fallback) {
    if (!object.contains(key)) return fallback;
    Expect(object[key].is_boolean(), std::string("\"") + key + "\" must be true or false");
    return object[key].get<bool>();
  }

  // A missing key gives 2; any other value must be a whole number that fits in one byte.
  static std::uint8_t Restart(const json& object, const char* key) {
    if (!object.contains(key)) return 2;
    const json& value = object[key];
    Expect(value.is_number_integer() && value.get<int>() >= 0 && value.get<int>() <= 255,
           std::string("\"") + key + "\" must be a number from 0 to 255");
    return static_cast<std::uint8_t>(value.get<int>());
  }

  // A folder path as the wire carries it ("a\b"), checked.
  static std::string WirePath(const std::string& path, const std::string& what) {
    std::vector<std::string> parts;
    Expect(SplitRelativePath(path, parts), what + ": \"" + path + "\" must stay inside the release");
    std::string joined;
    // Rebuilt with '\' between parts, the wire separator: "a/./b" gives "a\b", and an empty path
    // gives "".
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "\\") + part;
    return joined;
  }

  // A file of the release folder, by a path relative to it.
  std::string SourceFile(const std::string& relative, const std::string& what) const {
    std::vector<std::string> parts;
    Expect(SplitRelativePath(relative, parts) && !parts.empty(),
           what + ": \"" + relative + "\" must name a file inside the release folder");
    // The last part is the file name, and the remaining parts are the folders below m_root.
    const std::string name = parts.back();
    parts.pop_back();
    const std::string path = JoinFolder(m_root, parts) + name;
    Expect(FileExists(path), what + ": " + path + " does not exist");
    // Existence is checked first; ResolvesInside then catches a path whose folders are symbolic
    // links leading out of the release.
    Expect(ResolvesInside(m_root, path), what + ": " + path + " lies outside the release folder");
    return path;
  }

  // Hashes and files a source under the wire path clients will ask for.
  const ServedFile_Struct& Serve(const std::string& wirePath, const std::string& source,
                                 std::string& sha256) {
    std::string bytes;
    // The hash reads the file through its own call; the file is then opened again only for its
    // size, taken by seeking to the end.
    Expect(FileSha256Hex(source, sha256), "cannot read " + source);
    std::FILE* file = std::fopen(source.c_str(), "rb");
    Expect(file != nullptr, "cannot read " + source);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    // The size must fit the signed 32-bit field the offer carries.
    Expect(size >= 0 && size <= INT32_MAX, source + " is larger than 2 GB");
    ServedFile_Struct served;
    served.Source = source;
    served.Size = static_cast<std::int32_t>(size);
    // The tag is the first eight hex digits of the hash read as a number: "1a2b3c4d..." gives
    // 0x1A2B3C4D, and from 0x80000000 up the cast to int32 gives a negative tag.
    served.FileTag = static_cast<std::int32_t>(std::stoul(sha256.substr(0, 8), nullptr, 16));
    const std::string key = ServedKey(wirePath);
    Expect(!key.empty(), "\"" + wirePath + "\" is not a servable path");
    // A second file under the same key replaces the first; the returned reference points into the
    // map.
    return m_release.Served[key] = served;
  }

  void ReadApplication(const json& app, AppUpdate_Struct& offer, const std::string& where) {
    offer.ServerDir = WirePath(Text(app, "serverDir", ""), where + "serverDir");
    const json version = app.value("version", json(0.0));
    Expect(version.is_number(), where + "\"version\" must be a number");
    offer.VersionNumber = version.get<float>();
    // Package files default to this folder, which is m_root plus the parts of the server folder.
    const std::string serverFolder = JoinFolder(m_root, Parts(offer.ServerDir));

    // Packages: name and where the package file lies.
    std::map<std::string, std::string> packages;
    if (app.contains("packages")) {
      Expect(app["packages"].is_array(), where + "\"packages\" must be a list");
      for (const json& package : app["packages"]) {
        Expect(package.is_object(), where + "every package must be an object");
        const std::string name = Text(package, "name", "", true);
        Expect(IsPlainFileName(name), where + "package \"" + name + "\" must be a plain file name");
        const std::string source = Text(package, "source", "");
        // Without a source the package is expected directly in the server folder; its existence is
        // checked only when a file uses it.
        packages[name] = source.empty() ? serverFolder + name : SourceFile(source, name);
      }
    }

    Expect(app.contains("files") && app["files"].is_array(), where + "\"files\" must be a list");
    for (const json& entry : app["files"]) {
      Expect(entry.is_object(), where + "every file must be an object");
      auto f = std::make_unique<UpdateFile_Struct>();
      f->Name = Text(entry, "name", "", true);
      const std::string what = where + "file \"" + f->Name + "\"";
      Expect(IsPlainFileName(f->Name), what + ": the name must be a plain file name");
      f->RelPath = WirePath(Text(entry, "path", ""), what);
      f->Version = Text(entry, "version", "");
      f->InstallIfMissing = Flag(entry, "installIfMissing", false);
      f->RestartKind = Restart(entry, "restart");
      f->Info1 = Text(entry, "info", "");
      f->PackageName = Text(entry, "package", "");
      std::string sha256;
      // A plain file is served under ServerDir\RelPath\Name and is found at that same path below
      // m_root, unless "source" names another file.
      if (f->PackageName.empty()) {
        const std::string source = Text(entry, "source", "");
        const std::string path =
            source.empty() ? SourceFile(Join(offer.ServerDir, Join(f->RelPath, f->Name)), what)
                           : SourceFile(source, what);
        const ServedFile_Struct& served =
            Serve(Join(offer.ServerDir, Join(f->RelPath, f->Name)), path, sha256);
        f->Size = served.Size;
        // An empty version is filled from the file itself.
        if (f->Version.empty()) f->Version = LocalVersionText(path);
        // Remembered so that an inherit's override can serve this file again under its new path.
        m_sources[OverrideKey(f->RelPath, f->Name)] = path;
      } else {
        Expect(IsPlainFileName(f->PackageName), what + ": the package must be a plain file name");
        const auto package = packages.find(f->PackageName);
        // A package not listed under "packages" is looked for in the server folder under its own
        // name.
        const std::string path = package != packages.end() ? package->second
                                                           : serverFolder + f->PackageName;
        Expect(FileExists(path), what + ": package " + path + " does not exist");
        const ServedFile_Struct& served =
            Serve(Join(offer.ServerDir, f->PackageName), path, sha256);
        f->PackageSize = served.Size;
        if (entry.contains("size")) {
          Expect(entry["size"].is_number_integer() && entry["size"].get<long long>() >= 0 &&
                     entry["size"].get<long long>() <= INT32_MAX,
                 what + ": \"size\" must be a number of bytes");
          f->Size = static_cast<std::int32_t>(entry["size"].get<long long>());
        } else {
          f->Size = PackagedSize(path, f->RelPath, f->Name, what);
        }
      }
      // sha256 is the hash of whatever was served for this entry: the file itself, or its package.
      f->Info2 = std::string(kInfoSha256) + "=" + sha256;
      std::string key = f->Name;
      offer.Files.Add(std::move(key), std::move(f));
    }
  }

  void ReadInherit(const json& entry) {
    Expect(entry.is_object(), "every inherit must be an object");
    auto inherit = std::make_unique<InheritAppUpdate_Struct>();
    inherit->Name = Text(entry, "name", "", true);
    const std::string where = "inherit \"" + inherit->Name + "\": ";
    // Cleared so that overrides find only files of this inherit's own application, not those of
    // the top level or an earlier inherit.
    m_sources.clear();
    if (entry.contains("application")) {
      inherit->App = std::make_unique<AppUpdate_Struct>();
      ReadApplication(entry["application"], *inherit->App, where);
    }
    if (entry.contains("overrides")) {
      Expect(entry["overrides"].is_array(), where + "\"overrides\" must be a list");
      for (const json& item : entry["overrides"]) {
        Expect(item.is_object(), where + "every override must be an object");
        auto o = std::make_unique<InheritUpdateFile_Struct>();
        o->Name = Text(item, "name", "", true);
        o->RelPath = WirePath(Text(item, "path", ""), where + o->Name);
        // newPath defaults to the old path, so an override without it keeps the file where it was.
        o->NewRelPath = WirePath(Text(item, "newPath", o->RelPath), where + o->Name);
        o->InstallIfMissing = Flag(item, "installIfMissing", false);
        o->RestartKind = Restart(item, "restart");
        o->Info = Text(item, "info", "");
        // The client downloads an overridden file from its new place.
        const auto source = m_sources.find(OverrideKey(o->RelPath, o->Name));
        // The file is served only when this inherit has an application that offered it; otherwise
        // the override is recorded without a served file.
        if (inherit->App && source != m_sources.end()) {
          std::string sha256;
          Serve(Join(inherit->App->ServerDir, Join(o->NewRelPath, o->Name)), source->second, sha256);
        }
        std::string key = OverrideKey(o->RelPath, o->Name);
        inherit->Overrides.Add(std::move(key), std::move(o));
      }
    }
    std::string key = inherit->Name;
    m_release.Offer.Inherits.Add(std::move(key), std::move(inherit));
  }

  // The unpacked size of the entry a package holds for relPath\name.
  std::int32_t PackagedSize(const std::string& package, const std::string& relPath,
                            const std::string& name, const std::string& what) {
    // The pass phrase is loaded once per reader and reused for every later packaged file.
    if (m_packagePhrase.empty()) {
      PassPhrases_Struct phrases;
      std::string error;
      Expect(LoadPassPhrases(DefaultSettingsPath(), phrases, error),
             what + ": reading the package needs the package pass phrase (" + error +
                 "), or give the file's unpacked \"size\"");
      m_packagePhrase = phrases.Package;
    }
    FCompFileData_Struct open(m_packagePhrase);
    Expect(OpenPackage(open, package), what + ": cannot read package " + package + ": " +
                                           open.LastError);
    // relPath "a\b" becomes "/a/b/", the form an entry's folder must take after ConfinedFolder to
    // match.
    const std::string wanted = JoinFolder("/", Parts(relPath));
    for (int i = 0; i < EntryCount(open); ++i) {
      const CompFileHead_Struct& entry = *Entry(open, i);
      std::string fileName, folder, native;
      // Entry names are held in GBK; an entry that cannot be converted, or whose folder
      // ConfinedFolder refuses, never matches.
      if (GbkToUtf8(entry.FileName, fileName) && GbkToUtf8(entry.Folder, folder) &&
          fileName == name && ConfinedFolder(folder, "/", native) && native == wanted) {
        // The package is closed on both paths, before returning here and before throwing below.
        ClosePackage(open);
        return entry.Compression.OriginalSize;
      }
    }
    ClosePackage(open);
    throw std::runtime_error(what + ": package " + package + " holds no " +
                             (relPath.empty() ? name : relPath + "\\" + name));
  }

  static std::vector<std::string> Parts(const std::string& wirePath) {
    std::vector<std::string> parts;
    // A false return is ignored, since callers pass server folders and paths that WirePath has
    // already checked.
    SplitRelativePath(wirePath, parts);
    return parts;
  }

  static std::string Join(const std::string& folder, const std::string& rest) {
    // Joins with the wire separator and skips empty sides: "VQTTS" and "a\x.dll" give
    // "VQTTS\a\x.dll", and an empty folder gives the rest unchanged.
    return folder.empty() ? rest : rest.empty() ? folder : folder + "\\" + rest;
  }

  std::string m_root;
  Release_Struct& m_release;
  std::map<std::string, std::string> m_sources;  // file sources of the application being read
  std::string m_packagePhrase;
};

}  // namespace

std::string ServedKey(std::string_view wirePath) {
  // Clients put "\" between an empty server folder and the rest; a leading separator is no
  // way out of the release here, as keys are only looked up.
  while (!wirePath.empty() && (wirePath.front() == '\\' || wirePath.front() == '/')) {
    wirePath.remove_prefix(1);
  }
  std::vector<std::string> parts;
  // "\VQTTS\a.dll" gives "VQTTS\a.dll"; a path with ".." or nothing left gives "", a key that
  // Serve never files.
  if (!SplitRelativePath(wirePath, parts) || parts.empty()) return {};
  std::string key;
  for (const std::string& part : parts) key += (key.empty() ? "" : "\\") + part;
  return key;
}

bool LoadRelease(const std::string& root, Release_Struct& release, std::string& error) {
  const std::string path = WithSlash(root) + std::string(kManifestName);
  std::string text;
  if (!ReadWholeFile(path, text)) {
    error = "cannot read " + path;
    return false;
  }
  // Parsing without exceptions marks bad JSON as discarded instead of throwing.
  const json manifest = json::parse(text, nullptr, false);
  if (manifest.is_discarded()) {
    error = path + " is not valid JSON";
    return false;
  }
  // Cleared first so a reload starts empty; after a failure the release may still hold what was
  // read before the bad entry.
  release.Served.clear();
  release.Offer.Files.Clear();
  release.Offer.Inherits.Clear();
  try {
    TManifestReader(root, release).Read(manifest);
  } catch (const std::exception& problem) {
    error = path + ": " + problem.what();
    return false;
  }
  std::string encoded;
  // The encoded bytes are thrown away; this only checks whether encoding succeeds.
  if (!EncodeAppUpdate(release.Offer, encoded)) {
    error = path + ": a text cannot be written in GBK, the code page clients read";
    return false;
  }
  return true;
}

}  // namespace vqtts
