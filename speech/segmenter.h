#pragma once
// Segmentation: editor HTML into the ordered play chunks that reading aloud and the audio export
// both work through. A chunk is speech (SAPI XML), a pause, or a clip of the document.

#include <cstdint>
#include <string>
#include <string_view>

#include "Common/object_list.h"
#include "editor/markup.h"

namespace vqtts {

inline constexpr std::int32_t kSpeechChunk = 0;
inline constexpr std::int32_t kPauseChunk = -1;

struct _PlayChunk_Struct {
  // Only on the first chunk of a repeat block: comma-separated chunk indices where the second,
  // third, ... passes begin (ASCII).
  std::string RepeatStarts;
  // Speech: the SAPI XML to speak. Clip: the transcript as plain text. Pause: unused.
  std::u16string Text;
  // 0 for chunks of a repeat prompt, whose words are not in the document.
  std::uint8_t Tracked = 1;
  // kSpeechChunk, kPauseChunk, or the resource number of a clip (> 0).
  std::int32_t Kind = kSpeechChunk;
  std::int32_t PauseMs = 0;  // milliseconds, for pauses
  std::int32_t JumpPosition = -1;    // set while reading aloud
  std::int32_t Reserved = -1;
  std::int32_t JumpRangeIndex = -1;  // set while reading aloud
};

// The chunks in play order; the list owns them. Keys are unused (empty).
using TPlayChunkList = ObjectList<_PlayChunk_Struct>;

// The eighteen special marks in plain form ("<拼读>ABC</拼读>") replaced by their SAPI tags.
std::u16string TranslateSpecialMarks(std::u16string_view text);

// Appends chunks to a list. Segmentation never fails: what it cannot read is left silent.
//
// Repeat blocks are expanded in full, but a document cannot make the segmenter loop for ever or
// exhaust memory: nesting stops at kMaxRepeatDepth, and once the repeat passes have read 4
// times the document's size (at least 4 Mi characters, far more than any teacher repeats),
// further passes are left out and Truncated() says so. So the chunks of a document stay linear
// in its size.
class TSegmenter {
 public:
  static constexpr int kMaxRepeatDepth = 32;

  // voices decides which voice marks give voice tags and receives the missing-voice notices;
  // hasResource says which clips the document holds. Both must outlive the segmenter.
  TSegmenter(TPlayChunkList& list, TVoiceHost& voices, HasResourceFn hasResource);

  // Clears the status text, then appends the chunks of html.
  void Segment(std::u16string_view html);
  // Segment, with every chunk it appends marked untracked.
  void SegmentPrompt(std::u16string_view prompt);
  // One clip (kind > 0) or pause (kind < 0, text = milliseconds) chunk, or the speech and pause
  // chunks of a speech text (kind 0).
  void AddSegment(std::u16string_view text, std::int32_t kind);
  // Speech text cut at its "<停顿...>" marks into speech and pause chunks; a voice, spell, part of
  // speech or context tag open at a pause is closed before it and opened again after it.
  void SplitAtPauses(std::u16string_view text);

  // Whether repeat passes were left out since the segmenter was made.
  bool Truncated() const { return m_truncated; }

 private:
  void SegmentHtml(std::u16string_view html, int depth);
  void SegmentPromptAt(std::u16string_view prompt, int depth);
  void ExpandRepeat(std::u16string_view mark, std::u16string_view inner, int depth);
  bool SpendBudget(std::size_t amount);
  _PlayChunk_Struct* Append(std::int32_t kind);

  TPlayChunkList& m_list;
  TVoiceHost& m_voices;
  HasResourceFn m_hasResource;
  std::size_t m_budget = 0;  // characters repeat passes may still read
  bool m_truncated = false;
};

}  // namespace vqtts
