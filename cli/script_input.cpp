#include "cli/script_input.h"

#include <cstdio>
#include "Common/file_utils.h"
#include "cli/scratch_folder.h"
#include "editor/document_resources.h"
#include "storage/plain_text_document.h"

namespace vqtts::cli {

HasResourceFn TScript::HasResource() const { return ResourcesOf(Resources); }

bool LoadScript(const std::string& path, const std::string& scratchFolder, TScript& script) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    std::fprintf(stderr, "vqtts-cli: cannot read %s\n", path.c_str());
    return false;
  }
  if (script.Resources.LoadFromFile(path, SystemResourceFolder(), scratchFolder, script.Html)) {
    return true;
  }
  if (bytes.starts_with(kDocumentTag)) {
    std::fprintf(stderr, "vqtts-cli: %s is a damaged document: %s\n", path.c_str(),
                 script.Resources.LastError.c_str());
    return false;
  }
  std::u16string text;
  std::string error;
  if (!DecodePlainText(bytes, text, error)) {
    std::fprintf(stderr, "vqtts-cli: %s is neither a document nor a script text: %s\n",
                 path.c_str(), error.c_str());
    return false;
  }
  script.Resources.ClearResources();
  script.Html = NormalizeMarks(PlainTextToEditorHtml(text));
  script.FromText = true;
  return true;
}

}  // namespace vqtts::cli
