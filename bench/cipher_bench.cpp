// Throughput of the file cipher: whole buffers enciphered and deciphered in place, and the
// round-key set-up that every file string pays once.

#include <vector>

#include <benchmark/benchmark.h>

#include "Common/cipher.h"

namespace {

// Each pass enciphers the same buffer in place, so every pass after the first works on the
// previous pass's output; the fill byte only sets the first input.
void BM_BlockEncipher(benchmark::State& state) {
  const vqtts::CipherKey key = {0x51, 0x6D, 0x37, 0x76, 0x54, 0x73, 0x32, 0x4B};
  const vqtts::TBlockCipher cipher(key);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0xA5);
  for (auto _ : state) {
    cipher.Encipher(data);
    benchmark::DoNotOptimize(data.data());
  }
  // Each iteration handles range(0) bytes, so with Arg(64 << 10) every pass counts 65536 bytes
  // towards the reported rate.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// 64 bytes, 64 KiB and 4 MiB (4 << 20 = 4194304 bytes).
BENCHMARK(BM_BlockEncipher)->Arg(64)->Arg(64 << 10)->Arg(4 << 20);

void BM_BlockDecipher(benchmark::State& state) {
  const vqtts::CipherKey key = {0x51, 0x6D, 0x37, 0x76, 0x54, 0x73, 0x32, 0x4B};
  const vqtts::TBlockCipher cipher(key);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    cipher.Decipher(data);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlockDecipher)->Arg(4 << 20);

void BM_KeySchedule(benchmark::State& state) {
  vqtts::CipherKey key = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    // Changing the key each iteration keeps the round-key set-up from running on identical input
    // every time.
    key[0]++;
    vqtts::TBlockCipher cipher(key);
    // Passing the cipher's address keeps the construction, and so the key set-up, from being
    // dropped as unused.
    benchmark::DoNotOptimize(&cipher);
  }
}
BENCHMARK(BM_KeySchedule);

}  // namespace

BENCHMARK_MAIN();
