#pragma once
// How long an audio export will be, known before its first sample is written, and the limits
// it must keep: what a WAV file can hold, and a length no teacher's script reaches (the program
// settings' [Export] MaxHours, 12 hours by default), so that a script of enormous pauses or
// repeats is refused at once instead of filling the disk. Lengths are bytes of system PCM
// (44100 a second). Stateless and thread-safe.

#include <cstdint>
#include <string>

#include "speech/segmenter.h"

namespace vqtts {

class TVQTTSRes;

// The bytes a pause chunk renders as: its length in whole samples.
std::uint64_t PauseChunkBytes(const _PlayChunk_Struct& chunk);

// The bytes an export of chunks holds besides its speech: every pause, every clip the document
// holds (an MP3 clip at the bit rate it is stored with) and the closing silence of tailBytes.
// Speech only adds to it, so an export is at least this long.
std::uint64_t ExportLengthBeforeSpeech(const TPlayChunkList& chunks, const TVQTTSRes& resources,
                                       std::uint64_t tailBytes);

struct ExportLimit_Struct {
  std::uint64_t MaxBytes = 0;  // the longest export allowed
  double MaxHours = 0;         // the length limit it comes from
  bool WavFormat = false;      // the WAV format's own limit is the tighter one
};

// The longest export allowed: maxHours of sound, and for a WAV file no more than a RIFF size
// can count (about 27 hours).
ExportLimit_Struct ExportLimit(bool wav, double maxHours);

// The message for an export that would hold at least bytes, beyond limit.
std::string ExportTooLongText(std::uint64_t bytes, const ExportLimit_Struct& limit);

}  // namespace vqtts
