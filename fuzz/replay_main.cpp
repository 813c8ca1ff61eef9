// Runs a fuzz target without libFuzzer: every file named (or inside a folder named) on the
// command line, then --generate N inputs made by mutating those files and from random bytes,
// with a fixed seed so a failure repeats.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void RunOne(const std::vector<std::uint8_t>& input) {
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

std::vector<std::uint8_t> Mutate(std::vector<std::uint8_t> input, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) {
    switch (random() % 4) {
      case 0:  // flip a byte
        if (!input.empty()) input[random() % input.size()] = static_cast<std::uint8_t>(random());
        break;
      case 1:  // cut the end
        if (!input.empty()) input.resize(random() % input.size());
        break;
      case 2:  // insert a byte
        input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : random() % input.size()),
                     static_cast<std::uint8_t>(random()));
        break;
      default:  // a large little-endian number somewhere
        if (input.size() >= 4) {
          const std::size_t at = random() % (input.size() - 3);
          for (int i = 0; i < 4; ++i) input[at + static_cast<std::size_t>(i)] = 0x7F + (i == 3 ? 0 : 0x80);
        }
        break;
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<std::uint8_t>> seeds;
  long generate = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--generate" && i + 1 < argc) {
      generate = std::stol(argv[++i]);
      continue;
    }
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) files.push_back(entry.path());
    } else {
      files.emplace_back(arg);
    }
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  for (const auto& seed : seeds) RunOne(seed);
  std::mt19937 random(12345);
  for (long n = 0; n < generate; ++n) {
    if (!seeds.empty() && n % 4 != 0) {
      RunOne(Mutate(seeds[random() % seeds.size()], random));
    } else {
      std::vector<std::uint8_t> bytes(random() % 256);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      RunOne(bytes);
    }
  }
  std::printf("%zu seeds and %ld generated inputs ran\n", seeds.size(), generate);
  return 0;
}
