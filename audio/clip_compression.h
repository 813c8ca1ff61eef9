#pragma once
// Making documents smaller: every clip a container holds as raw PCM is replaced by its MP3
// encoding. Lossy; a clip edited again is stored as PCM and compressed again by the next run.

#include <string>

#include "Common/reporter.h"
#include "storage/document_container.h"

namespace vqtts {

// Encodes every clip whose encoding name is empty or "WAV22K1C16B" and whose data is not empty,
// in container order, with one codec for the whole run, and relabels it "MP322K1C16B". MP3 clips,
// pictures and empty clips stay as they are. On failure error holds the text to show; clips
// converted before the failure stay converted. The codec shows its own messages on the way.
// progress (optional) hears the share of clips done; when it asks to stop, the run ends there.
bool CompressClips(TVQTTSRes& container, std::string& error, const ProgressCallback& progress = {});

enum class ClipCompressionResult { Declined, Done, Failed };

// The document command: asks first when confirm is set, runs CompressClips and tells the user how
// it went ("音频压缩完成！" or the error text). Done means the document was changed and is to be
// marked modified.
ClipCompressionResult CompressDocumentClips(TVQTTSRes& container, bool confirm,
                                            const ProgressCallback& progress = {});

}  // namespace vqtts
