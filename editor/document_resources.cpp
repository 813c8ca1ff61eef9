/*
 * Adapts a resource container to the HasResourceFn predicate that the mark readers take, so clip
 * and picture numbers are checked against that container.
 */
#include "editor/document_resources.h"

namespace vqtts {

HasResourceFn ResourcesOf(const TVQTTSRes& resources) {
  // Captures the container by reference, so the container must stay alive for as long as the
  // function is called.
  return [&resources](std::int32_t id) { return resources.HasResource(id); };
}

std::int32_t ClipNumber(std::u16string_view element, const TVQTTSRes& resources, TImgKind* kind) {
  return ClipNumber(element, ResourcesOf(resources), kind);
}

std::int32_t PictureNumber(std::u16string_view element, const TVQTTSRes& resources, TImgKind* kind) {
  return PictureNumber(element, ResourcesOf(resources), kind);
}

}  // namespace vqtts
