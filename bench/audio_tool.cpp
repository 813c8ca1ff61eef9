// The audio work of the comparison script (audio_vs_tools.sh) as one program, so it is timed the
// same way as the reference tools: whole process, file in, file out.
//   audio_tool resample IN.raw OUT.raw   16 kHz mono 16-bit raw to 22050 Hz
//   audio_tool encode IN.raw OUT.mp3     22050 Hz mono raw to MP3 (32 kbit/s) through the driver
//   audio_tool decode IN.mp3 OUT.raw     back to 22050 Hz mono raw
// Prints the seconds spent in the conversion itself on standard output.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/file_utils.h"
#include "audio/audio_compress.h"
#include "audio/resampler.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vqtts;
  if (argc != 4) {
    std::fprintf(stderr, "usage: audio_tool resample|encode|decode IN OUT\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::string in;
  if (!ReadWholeFile(argv[2], in)) {
    std::fprintf(stderr, "audio_tool: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string out;
  double seconds = 0;
  if (mode == "resample") {
    std::vector<std::int16_t> samples(in.size() / 2);
    std::memcpy(samples.data(), in.data(), samples.size() * 2);
    std::vector<std::int16_t> result(ResampledLength(samples.size(), 22050, 16000));
    const auto start = Clock::now();
    const std::size_t n = ResampleBuffer(samples, result, 22050, 16000, 1);
    seconds = Seconds(start);
    out.assign(reinterpret_cast<const char*>(result.data()), n * 2);
  } else if (mode == "encode" || mode == "decode") {
    CodecLocations_Struct locations;
    locations.LocalDriver = ProgramFolder() + "/../bin/l3codecp.acm";
    audiocompress codec(locations);
    const bool encode = mode == "encode";
    if ((encode ? codec.OpenEncoder() : codec.OpenDecoder()) != 0) return 1;
    const std::span<const std::uint8_t> source(reinterpret_cast<const std::uint8_t*>(in.data()),
                                               in.size());
    std::vector<std::uint8_t> result(encode ? in.size() : Mp3DecodeBufferSize(in.size()));
    const auto start = Clock::now();
    const int n = encode ? codec.Encode(source, result) : codec.Decode(source, result);
    seconds = Seconds(start);
    if (n < 0) return 1;
    out.assign(reinterpret_cast<const char*>(result.data()), static_cast<std::size_t>(n));
  } else {
    std::fprintf(stderr, "audio_tool: unknown mode %s\n", mode.c_str());
    return 2;
  }
  if (!WriteWholeFile(out, argv[3])) return 1;
  std::printf("%.6f\n", seconds);
  return 0;
}
