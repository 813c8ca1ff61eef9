#pragma once
// Clip files for the build command: WAV files as the clip editor imports them, and MP3 files as a
// document stores them.

#include <cstdint>
#include <string>
#include <vector>

namespace vqtts::cli {

// A 16-bit mono PCM WAV at 22050 Hz gives its samples byte for byte; one at 16000 Hz is spread
// onto the 22050 Hz grid the way the clip editor's import does (with 0.1 s of room at the end).
// False, with the reason, for anything else.
bool ReadWavAsClip(const std::string& path, std::vector<std::uint8_t>& pcm, std::string& error);

// The MP3 file's bytes, when its first frame is MPEG-2 Layer III at 22050 Hz mono (an ID3v2 tag in
// front is allowed).
bool ReadMp3Clip(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace vqtts::cli
