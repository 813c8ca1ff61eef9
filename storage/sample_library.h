#pragma once
// The sample library: a folder tree of ready-made documents under the data folder's "Demo/", shown
// as a tree (drawn by the desktop program from the model here), and the sample pack "DemoPack.zid"
// that fills it. Folder names match ignoring letter case. Not thread-safe.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/reporter.h"

namespace vqtts {

inline constexpr std::string_view kSampleTopText = "样式库";
inline constexpr std::string_view kSamplePackName = "DemoPack.zid";
inline constexpr std::string_view kSampleFolderName = "Demo";
inline constexpr std::string_view kSampleFailed = "获取失败!";

// Node images, as the tree's image list has them.
inline constexpr int kImageOpenFolder = 0;
inline constexpr int kImageClosedFolder = 3;
inline constexpr int kImageDocument = 4;

struct TSampleNode {
  std::string Text;  // folder name, or document file name with its extension
  int ImageIndex = kImageClosedFolder;
  TSampleNode* Parent = nullptr;
  std::vector<std::unique_ptr<TSampleNode>> Children;

  // A new last child.
  TSampleNode& AddChild(std::string text);
};

// Finds or creates the chain of nodes for a backslash-separated relative path below start (or
// among the top-level nodes when start is null): before each part backslashes and spaces are
// skipped; a part matches the first child whose text equals it ignoring case, else a new last child
// is added. Returns the node of the last part (start itself for an empty path).
TSampleNode* TreePathNode(std::vector<std::unique_ptr<TSampleNode>>& topLevel, TSampleNode* start,
                          std::string_view path);

class TSampleTree {
 public:
  TSampleTree();

  // The fixed top node "样式库".
  TSampleNode& Top() { return *m_nodes.front(); }
  // The library root (native, ending in '/'), empty until a tree has been loaded.
  const std::string& Root() const { return m_root; }

  // With isRoot, remembers folder as the library root and removes every node below the top; then
  // adds a node for every subfolder, to any depth, sorted by path. Documents are listed lazily.
  void LoadSampleTree(const std::string& folder, bool isRoot);

  // A folder node was expanded or collapsed: its image follows (documents keep theirs).
  static void NodeExpanded(TSampleNode& node);
  static void NodeCollapsed(TSampleNode& node);

  // A folder node was clicked: adds its documents (".vqtts" directly in that folder, sorted) once.
  // True when documents were found, so the caller expands the node. Nothing happens before a tree
  // is loaded, for a document node, or for a folder listed before.
  bool ListDocuments(TSampleNode& node);

  // The file a document node stands for (its extension made ".vqtts"); empty for a folder node or
  // before a tree is loaded. The file may be gone.
  std::string DocumentPath(const TSampleNode& node) const;

  // The relative path of a node below the top: each text followed by a backslash.
  static std::string RelativePath(const TSampleNode& node);

 private:
  std::vector<std::unique_ptr<TSampleNode>> m_nodes;  // the top node alone
  std::string m_root;
};

// What the installation shows while it runs (all optional).
struct SamplePackProgress_Struct {
  std::function<void()> Begin;              // show the progress window, whole-pack gauge at 0
  std::function<void(int percent)> Overall;  // whole pack
  ProgressCallback Entry;                   // the file being unpacked
  std::function<void()> End;                // close the progress window
};

struct SamplePackResult_Struct {
  bool Opened = false;     // the pack opened; VersionText is then to be stored
  bool Installed = false;  // Demo/ was refilled
  std::string VersionText;                // "Data:yyyy-mm-dd hh:nn,count"
  std::vector<std::string> FailedTargets;  // entries that could not be unpacked
};

// Installs dataFolder/DemoPack.zid into dataFolder/Demo/ when it is newer than storedVersion (or
// the two are not comparable, as with an empty stored text). When the data folder has no pack yet,
// the one in programFolder is copied there first, so a first start has samples. Each failing entry
// is reported as its target path followed by "获取失败!" and the rest go on. The caller stores
// VersionText whenever Opened is set.
SamplePackResult_Struct InstallSamplePack(const std::string& dataFolder,
                                          const std::string& programFolder,
                                          std::string_view storedVersion,
                                          const SamplePackProgress_Struct& progress = {});

// A package a teacher adds to the library: its files go into a folder of the library named after
// the package file (dataFolder/Demo/<name without extension>/).
struct LibraryPackageResult_Struct {
  bool Opened = false;  // the package could be read; the folder was refilled
  std::string Folder;   // the library folder, ending in '/'
  int Entries = 0;      // entries handled
  std::vector<std::string> FailedTargets;
  std::string Error;  // why the package could not be read
};

// The library folder a package goes to.
std::string LibraryFolderOf(const std::string& dataFolder, const std::string& packagePath);

// Unpacks packagePath into LibraryFolderOf(dataFolder, packagePath), replacing what that folder
// held once the package has opened (a package that does not open leaves it alone). Entries that
// would leave the folder fail. The package is read from a copy in dataFolder/Temp/.
LibraryPackageResult_Struct AddPackageToLibrary(const std::string& dataFolder,
                                                const std::string& packagePath,
                                                const ProgressCallback& entryProgress = {});

}  // namespace vqtts
