/*
 * Each guard clears a shared sig_atomic_t flag and installs a SIGINT handler that only sets it;
 * the destructor puts back the earlier handler, or the default one when installing failed.
 */
#include "cli/interrupt_guard.h"

#include <csignal>

namespace vqtts::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

}  // namespace

TInterruptGuard::TInterruptGuard() {
  g_interrupted = 0;
  m_previous = std::signal(SIGINT, OnInterrupt);
}

TInterruptGuard::~TInterruptGuard() {
  std::signal(SIGINT, m_previous == SIG_ERR ? SIG_DFL : m_previous);
}

bool TInterruptGuard::Interrupted() const { return g_interrupted != 0; }

}  // namespace vqtts::cli
