/*
 * Loads a command's script, first as a document whose resources are unpacked under the scratch
 * folder; failing that, as a plain-text script turned into editor HTML with its marks normalised,
 * its resource list emptied and FromText set.
 */
#include "cli/script_input.h"

#include <cstdio>
#include "Common/file_utils.h"
#include "cli/scratch_folder.h"
#include "editor/document_resources.h"
#include "storage/plain_text_document.h"

namespace vqtts::cli {

HasResourceFn TScript::HasResource() const { return ResourcesOf(Resources); }

bool LoadScript(const std::string& path, const std::string& scratchFolder, TScript& script) {
  if (script.Resources.LoadFromFile(path, SystemResourceFolder(), scratchFolder, script.Html)) {
    return true;
  }
  std::u16string text;
  std::string error;
  switch (ReadPlainTextFile(path, text, error)) {
    case PlainTextRead::Read:
      break;
    case PlainTextRead::DamagedDocument:
      // This message shows the document loader's LastError, since that load failed before the text
      // reader ran.
      std::fprintf(stderr, "vqtts-cli: %s is a damaged document: %s\n", path.c_str(),
                   script.Resources.LastError.c_str());
      return false;
    case PlainTextRead::Unreadable:
      std::fprintf(stderr, "vqtts-cli: cannot read %s: %s\n", path.c_str(), error.c_str());
      return false;
    case PlainTextRead::NotText:
      std::fprintf(stderr, "vqtts-cli: %s is neither a document nor a script text: %s\n",
                   path.c_str(), error.c_str());
      return false;
  }
  // The resources are emptied so that a text script carries none, and HasResource reflects that.
  script.Resources.ClearResources();
  script.Html = NormalizeMarks(PlainTextToEditorHtml(text));
  script.FromText = true;
  return true;
}

}  // namespace vqtts::cli
