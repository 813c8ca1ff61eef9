#pragma once
// Scripts as the commands read them: a document with its resources, or an old plain-text script
// normalised the way opening one in the program upgrades it.

#include <string>

#include "editor/markup.h"
#include "storage/document_container.h"

namespace vqtts::cli {

struct TScript {
  TVQTTSRes Resources;
  std::u16string Html;
  bool FromText = false;

  HasResourceFn HasResource() const;
};

// Reads path into script; false with the reason on standard error.
bool LoadScript(const std::string& path, const std::string& scratchFolder, TScript& script);

}  // namespace vqtts::cli
