/*
 * Keeps the process-wide reporter in an atomic pointer and falls back to a TStderrReporter built
 * on first use while none is installed. That reporter prints each message as one "caption: text"
 * line and each question with its fixed answer in brackets.
 */
#include "Common/reporter.h"

#include <atomic>
#include <cstdio>

namespace vqtts {
namespace {

TStderrReporter& DefaultReporter() {
  static TStderrReporter reporter;
  return reporter;
}

std::atomic<TReporter*> g_reporter{nullptr};

}  // namespace

void TStderrReporter::ShowMessage(std::string_view text, std::string_view caption, MessageKind) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

bool TStderrReporter::Ask(std::string_view text, std::string_view caption) {
  std::fprintf(stderr, "%.*s: %.*s [%s]\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data(), m_answer ? "yes" : "no");
  return m_answer;
}

TReporter& Reporter() {
  // One load, so a concurrent SetReporter gives one whole reporter or the other.
  TReporter* installed = g_reporter.load();
  return installed != nullptr ? *installed : DefaultReporter();
}

void SetReporter(TReporter* reporter) { g_reporter.store(reporter); }

}  // namespace vqtts
