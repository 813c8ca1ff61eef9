#include "audio/clip_compression.h"

#include <algorithm>
#include <vector>

#include "audio/audio_compress.h"
#include "audio/pcm_format.h"

namespace vqtts {
namespace {

constexpr std::string_view kQuestion =
    "该功能将内部wav音频压缩成mp3以降低文件保存大小，反复使用会显著降低音频质量，是否继续？";
constexpr std::string_view kDone = "音频压缩完成！";
constexpr std::string_view kEncoderUnavailable = "解码器初始化失败！";
constexpr std::string_view kEncodeError = "音频编码出错！";
constexpr std::string_view kCancelled = "音频压缩已取消！";

// A destination as large as the clip serves every clip but the shortest: LAME writes a few whole
// frames even for a handful of samples. Below this many bytes (LAME's own slack bound) a clip gets
// this much room, so a clip of a few milliseconds does not stop the whole run.
constexpr std::size_t kSmallestDestination = 7200;

}  // namespace

bool CompressClips(TVQTTSRes& container, std::string& error, const ProgressCallback& progress) {
  audiocompress codec;
  if (codec.OpenEncoder() != 0) {
    error = kEncoderUnavailable;
    return false;
  }
  const ObjectList<ResLink_Struct>& resources = container.Resources();
  std::vector<std::uint8_t> encoded;
  for (int i = 0; i < resources.Count(); ++i) {
    if (progress && !progress(i * 100 / std::max(1, resources.Count()))) {
      error = kCancelled;
      return false;
    }
    ResLink_Struct* clip = resources.Item(i);
    if (clip == nullptr || !IsWavEncodingName(clip->EncodeName) || clip->Data.empty()) continue;
    encoded.assign(std::max(clip->Data.size(), kSmallestDestination), 0);
    const int produced = codec.Encode(clip->Data, encoded);
    if (produced < 0) {
      error = kEncodeError;
      return false;
    }
    clip->Data.assign(encoded.begin(), encoded.begin() + produced);
    clip->EncodeName = kMp3EncodingName;
  }
  if (progress) progress(100);
  return true;
}

ClipCompressionResult CompressDocumentClips(TVQTTSRes& container, bool confirm,
                                            const ProgressCallback& progress) {
  if (confirm && !Reporter().Ask(kQuestion, kDefaultCaption))
    return ClipCompressionResult::Declined;
  std::string error;
  if (!CompressClips(container, error, progress)) {
    Reporter().ShowMessage(error, kDefaultCaption, MessageKind::Error);
    return ClipCompressionResult::Failed;
  }
  Reporter().ShowMessage(kDone);
  return ClipCompressionResult::Done;
}

}  // namespace vqtts
