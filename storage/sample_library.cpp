/*
 * Models the sample library as a tree of nodes and fills its folder from packages. TreePathNode
 * walks or grows the tree one backslash-separated part at a time. TSampleTree uses it to add
 * folders from disk, recursively, under a remembered root, and to add a folder's ".vqtts" files
 * when that folder is clicked. RelativePath and DocumentPath map nodes back to paths.
 * InstallSamplePack and AddPackageToLibrary both open a package and hand it to ExtractEntries,
 * which unpacks each entry and reports failures and progress through callbacks. The root must be
 * set by LoadSampleTree with isRoot before the listing and path methods do anything.
 */
#include "storage/sample_library.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "Common/file_utils.h"
#include "Common/object_list.h"
#include "Common/text_codec.h"
#include "Common/version_text.h"
#include "storage/package.h"

namespace vqtts {
namespace {

// Appends '/' unless it is already there; an empty folder becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Replaces the text after the last dot: "a.b.txt" gives "a.b.vqtts", and a name without a dot just
// gets the extension appended.
std::string ChangeExtension(const std::string& name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + std::string(extension);
}

// Extracts every entry of an open package into root; failed gets the target of each entry that
// fails (its file name under root when the failure came before the target was known), done the
// number of entries handled so far.
void ExtractEntries(FCompFileData_Struct& package, const std::string& root,
                    const std::string& scratch, const std::function<void(std::string)>& failed,
                    const std::function<void(int done, int count)>& done) {
  const int count = EntryCount(package);
  for (int i = 0; i < count; ++i) {
    std::string target;
    if (!ExtractEntry(package, i, root, scratch, target)) {
      // ExtractEntry may fail before it sets target. In that case the entry's stored name,
      // converted from GBK to UTF-8, is joined to root so that the failure still names a path.
      if (target.empty()) {
        std::string name;
        GbkToUtf8(Entry(package, i)->FileName, name);
        target = root + name;
      }
      failed(std::move(target));
    }
    // Called after each entry, failed or not, and never when count is zero, so callers may divide
    // by count.
    done(i + 1, count);
  }
}

}  // namespace

// The child is owned by Children and points back to this node; RelativePath walks these
// back-pointers.
TSampleNode& TSampleNode::AddChild(std::string text) {
  auto child = std::make_unique<TSampleNode>();
  child->Text = std::move(text);
  child->Parent = this;
  Children.push_back(std::move(child));
  return *Children.back();
}

TSampleNode* TreePathNode(std::vector<std::unique_ptr<TSampleNode>>& topLevel, TSampleNode* start,
                          std::string_view path) {
  TSampleNode* node = start;
  std::size_t at = 0;
  for (;;) {
    while (at < path.size() && (path[at] == '\\' || path[at] == ' ')) ++at;
    // Every part has been consumed: the result is the last node reached, or start itself for an
    // empty path.
    if (at >= path.size()) return node;
    const std::size_t end = std::min(path.find('\\', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    at = end;
    // A null start means the parts begin among the top-level nodes, and nodes added there get no
    // Parent.
    auto& children = node != nullptr ? node->Children : topLevel;
    TSampleNode* found = nullptr;
    for (const auto& child : children) {
      // The first case-insensitive match wins, so an existing node keeps its own spelling.
      if (SameKey(child->Text, part)) {
        found = child.get();
        break;
      }
    }
    if (found == nullptr) {
      if (node != nullptr) {
        found = &node->AddChild(std::string(part));
      } else {
        topLevel.push_back(std::make_unique<TSampleNode>());
        found = topLevel.back().get();
        found->Text = part;
      }
    }
    node = found;
  }
}

TSampleTree::TSampleTree() {
  // m_nodes holds just this top node; every other node hangs below it.
  m_nodes.push_back(std::make_unique<TSampleNode>());
  m_nodes.front()->Text = kSampleTopText;
  m_nodes.front()->ImageIndex = kImageClosedFolder;
}

void TSampleTree::LoadSampleTree(const std::string& folder, bool isRoot) {
  if (isRoot) {
    m_root = WithSlash(folder);
    // Only a root load clears the tree; the recursive calls below add to it.
    Top().Children.clear();
  }
  // Nothing is listed before a root has been set.
  if (m_root.empty()) return;
  std::vector<std::string> subfolders;
  ListSubfolders(WithSlash(folder), subfolders);
  for (const std::string& sub : subfolders) {
    // Subfolders not under the root are skipped. For root "/d/Demo/", a subfolder
    // "/d/Demo/Poems/Tang" becomes the node path "Poems\Tang".
    if (sub.compare(0, m_root.size(), m_root) != 0) continue;
    std::string relative = sub.substr(m_root.size());
    std::replace(relative.begin(), relative.end(), '/', '\\');
    TSampleNode* node = TreePathNode(m_nodes, &Top(), relative);
    node->ImageIndex = kImageClosedFolder;
    // The recursion reaches every depth. Folders met again reuse their existing nodes through
    // TreePathNode's matching.
    LoadSampleTree(sub, false);
  }
}

void TSampleTree::NodeExpanded(TSampleNode& node) {
  if (node.ImageIndex != kImageDocument) node.ImageIndex = kImageOpenFolder;
}

void TSampleTree::NodeCollapsed(TSampleNode& node) {
  if (node.ImageIndex != kImageDocument) node.ImageIndex = kImageClosedFolder;
}

std::string TSampleTree::RelativePath(const TSampleNode& node) {
  std::vector<const TSampleNode*> chain;
  // Stops before the node without a Parent, so the top node's text is never part of the path.
  for (const TSampleNode* n = &node; n != nullptr && n->Parent != nullptr; n = n->Parent) {
    chain.push_back(n);
  }
  std::string path;
  // Texts run from the top down, each with a trailing backslash: Poems, then Tang, give
  // "Poems\Tang\". The top node itself gives "".
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (*it)->Text + "\\";
  return path;
}

bool TSampleTree::ListDocuments(TSampleNode& node) {
  // Any document child means the folder was listed already, so a second click adds nothing. A
  // folder that had no documents is searched again on every click.
  if (m_root.empty() || node.ImageIndex == kImageDocument) return false;
  for (const auto& child : node.Children) {
    if (child->ImageIndex == kImageDocument) return false;
  }
  const std::string relative = RelativePath(node);
  std::vector<std::string> files;
  // The relative path is converted to native form. File names come back with their folder, which
  // is cut off at the last '/' below.
  FindFiles(m_root + ToNativePath(relative) + "*.vqtts", files, false);
  for (const std::string& file : files) {
    const std::string name = file.substr(file.rfind('/') + 1);
    // The document node gets the file name with its extension and is reached through the top, so
    // it lands under this folder.
    TreePathNode(m_nodes, &Top(), relative + name)->ImageIndex = kImageDocument;
  }
  return !files.empty();
}

std::string TSampleTree::DocumentPath(const TSampleNode& node) const {
  if (m_root.empty() || node.ImageIndex != kImageDocument || node.Parent == nullptr) return {};
  // A document directly under the top has no folder part. Any other document uses its parent's
  // relative path, such as "Poems\Tang\".
  const std::string folder = node.Parent->Parent == nullptr ? "" : RelativePath(*node.Parent);
  // The extension is replaced, so a node text "Ode.txt" maps to a file "Ode.vqtts".
  return m_root + ToNativePath(folder) + ChangeExtension(node.Text, ".vqtts");
}

SamplePackResult_Struct InstallSamplePack(const std::string& dataFolder,
                                          const std::string& programFolder,
                                          std::string_view storedVersion,
                                          const SamplePackProgress_Struct& progress) {
  SamplePackResult_Struct result;
  const std::string data = WithSlash(dataFolder);
  const std::string packPath = data + std::string(kSamplePackName);
  const std::string shipped = WithSlash(programFolder) + std::string(kSamplePackName);
  // Copies only when the data folder has no pack yet. A failed copy is ignored here and caught by
  // the FileExists check below.
  if (!FileExists(packPath) && FileExists(shipped)) {
    // The program folder may be read-only, and packages are opened for writing.
    std::error_code ignored;
    std::filesystem::copy_file(shipped, packPath, ignored);
  }
  FCompFileData_Struct package;
  if (!FileExists(packPath) || !OpenPackage(package, packPath)) return result;
  result.Opened = true;
  result.VersionText = DataVersionText(package.VersionInfo);
  const VersionOrder order = CompareVersionTexts(result.VersionText, storedVersion);
  // A pack that is not newer returns with Opened set but not Installed, so the caller still stores
  // its version while Demo/ is left untouched. Version texts that cannot be compared always lead
  // to an install.
  if (order.comparable && order.order <= 0) return result;

  const std::string scratch = data + "Temp/";
  const std::string demo = data + std::string(kSampleFolderName) + "/";
  ForceFolders(scratch);
  ForceFolders(demo);
  if (progress.Begin) progress.Begin();
  if (progress.Overall) progress.Overall(0);
  // Demo/ is emptied before unpacking, so entries missing from the new pack do not linger.
  DeleteFolderTree(demo, false);
  package.Progress = progress.Entry;
  ExtractEntries(
      package, demo, scratch,
      [&result](std::string target) {
        Reporter().ShowMessage(target + std::string(kSampleFailed));
        result.FailedTargets.push_back(std::move(target));
      },
      [&progress](int done, int count) {
        // The percentage of entries handled, truncated: 3 of 8 gives 37.
        if (progress.Overall) progress.Overall(done * 100 / count);
      });
  if (progress.End) progress.End();
  result.Installed = true;
  return result;
}

std::string LibraryFolderOf(const std::string& dataFolder, const std::string& packagePath) {
  const std::string name = std::filesystem::path(packagePath).stem().string();
  return WithSlash(dataFolder) + std::string(kSampleFolderName) + "/" + name + "/";
}

LibraryPackageResult_Struct AddPackageToLibrary(const std::string& dataFolder,
                                                const std::string& packagePath,
                                                const ProgressCallback& entryProgress) {
  LibraryPackageResult_Struct result;
  // Set before any check, so even a failing result names the folder.
  result.Folder = LibraryFolderOf(dataFolder, packagePath);
  // The package name becomes a folder name under Demo/, so anything that is not a plain file name
  // is refused before anything on disk changes.
  if (!IsPlainFileName(std::filesystem::path(packagePath).stem().string())) {
    result.Error = "not a package name: " + packagePath;
    return result;
  }
  const std::string scratch = WithSlash(dataFolder) + "Temp/";
  ForceFolders(scratch);
  // Packages are opened for writing, and the one dropped may lie where nothing can be written:
  // it is read from a copy.
  const std::string copy = scratch + "library-" + std::to_string(::getpid()) + ".zid";
  std::error_code ec;
  std::filesystem::copy_file(packagePath, copy, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (ec) {
    result.Error = packagePath + ": " + ec.message();
    return result;
  }
  FCompFileData_Struct package;
  result.Opened = OpenPackage(package, copy);
  if (!result.Opened) {
    result.Error = package.LastError;
  } else {
    // The old folder contents are removed only after the package has opened.
    DeleteFolderTree(result.Folder, true);
    ForceFolders(result.Folder);
    package.Progress = entryProgress;
    ExtractEntries(
        package, result.Folder, scratch,
        [&result](std::string target) { result.FailedTargets.push_back(std::move(target)); },
        [&result](int done, int) { result.Entries = done; });
    ClosePackage(package);
  }
  // The copy is removed whether or not the package opened; a failure to remove it is ignored.
  std::filesystem::remove(copy, ec);
  return result;
}

}  // namespace vqtts
