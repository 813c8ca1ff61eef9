// The update stream loop from hostile bytes, in pieces of any size, on both sides: no crash, no
// hang, and the bytes kept for later never exceed the bound.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/receive_buffer.h"

namespace {

// Answers the "missing data" question from the input itself, as a socket might.
class THandler final : public vqtts::TMessageHandler {
 public:
  explicit THandler(std::uint8_t choice) : m_choice(choice) {}
  void OnFileData(const vqtts::FileData_Struct& piece) override {
    if (piece.Data.size() != static_cast<std::size_t>(piece.DataLength)) std::abort();
  }
  vqtts::FetchResult FetchMissingData(vqtts::FileData_Struct& piece, std::size_t missing) override {
    switch (m_choice++ % 3) {
      case 0:
        return vqtts::FetchResult::Wait;
      case 1:
        return vqtts::FetchResult::Drop;
      default:
        piece.Data.append(missing, 'x');
        return vqtts::FetchResult::Complete;
    }
  }

 private:
  std::uint8_t m_choice;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t step = 1 + data[0] % 64;  // how the bytes arrive
  for (const auto role : {vqtts::StreamRole::Client, vqtts::StreamRole::Server}) {
    vqtts::TReceiveBuffer buffer(role);
    THandler handler(data[0]);
    for (std::size_t at = 0; at < input.size(); at += step) {
      buffer.Feed(input.substr(at, step), handler);
      if (buffer.Pending().size() > vqtts::kMaxPendingBytes) std::abort();
    }
  }
  return 0;
}
