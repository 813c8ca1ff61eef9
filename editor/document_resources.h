#pragma once
// The mark readers' view of a document: which clip and picture numbers its resource container
// holds.

#include "editor/markup.h"
#include "storage/document_container.h"

namespace vqtts {

// Asks the container; the container must outlive the function.
HasResourceFn ResourcesOf(const TVQTTSRes& resources);

// The clip an element names, counted only when the container holds it.
std::int32_t ClipNumber(std::u16string_view element, const TVQTTSRes& resources,
                        TImgKind* kind = nullptr);
// The picture an element names, counted only when the container holds it.
std::int32_t PictureNumber(std::u16string_view element, const TVQTTSRes& resources,
                           TImgKind* kind = nullptr);

}  // namespace vqtts
