#pragma once
// Scripts as the commands read them: a document with its resources, or an old plain-text script
// normalised the way opening one in the program upgrades it; and a scratch folder for a run.

#include <string>

#include "editor/markup.h"
#include "storage/document_container.h"

namespace vqtts::cli {

// The program folder's SysRes (clip icons, paper templates).
std::string SystemResourceFolder();

// A private scratch folder for the run (pictures of the document, the paper's HTML), removed
// with everything in it. Path() is empty when it could not be made.
class TRunFolder {
 public:
  TRunFolder();
  ~TRunFolder();
  TRunFolder(const TRunFolder&) = delete;
  TRunFolder& operator=(const TRunFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

struct TScript {
  TVQTTSRes Resources;
  std::u16string Html;
  bool FromText = false;

  HasResourceFn HasResource() const;
};

// Reads path into script; false with the reason on standard error.
bool LoadScript(const std::string& path, const std::string& scratchFolder, TScript& script);

}  // namespace vqtts::cli
