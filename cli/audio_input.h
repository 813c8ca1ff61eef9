#pragma once
// Clip files for the build command: WAV files as the clip editor imports them, and MP3 files as a
// document stores them.

#include <cstdint>
#include <string>
#include <vector>

namespace vqtts::cli {

// The samples of a WAV file as the clip editor imports it (16 kHz spread onto the 22050 Hz grid,
// at most a clip's capacity). False, with the reason, for anything else. A longer file is cut
// to the capacity, and notice then says so; else notice is emptied.
bool ReadWavAsClip(const std::string& path, std::vector<std::uint8_t>& pcm, std::string& error,
                   std::string& notice);

// The MP3 file's bytes, when its first frame is MPEG-2 Layer III at 22050 Hz mono (an ID3v2 tag in
// front is allowed).
bool ReadMp3Clip(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace vqtts::cli
