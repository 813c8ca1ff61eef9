#pragma once
// Runs a TUpdateController the way a window would, without one: a view that records what it
// is told, a reporter that records message boxes, and a loop that ticks the controller.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Common/reporter.h"
#include "Common/tests/recording_reporter.h"
#include "update/update_controller.h"

namespace vqtts::test {

class TRecordingView final : public TUpdateView {
 public:
  void SetConnectionText(std::string_view text) override { connection = text; }
  void SetMessageText(std::string_view text) override { message = text; }
  void SetStatusItem(std::string_view text) override { status = text; }
  void SetDownloadCaption(std::string_view text) override { caption = text; }
  void ShowRows(const std::vector<UpdateRow_Struct>& shown) override { rows = shown; }
  void UpdateRow(int index, const UpdateRow_Struct& row) override {
    if (index >= 0 && static_cast<std::size_t>(index) < rows.size()) rows[index] = row;
    ++rowUpdates;
  }
  void StartAutoConnectTimer() override { ++autoConnectStarts; }
  void PostProgress() override { progress = true; }
  void EndApplication() override { ended = true; }
  void Outcome(UpdateOutcome outcome, std::string_view detail) override {
    outcomes.emplace_back(outcome, std::string(detail));
  }

  bool Has(UpdateOutcome outcome) const {
    for (const auto& [o, d] : outcomes) {
      if (o == outcome) return true;
    }
    return false;
  }
  std::string Detail(UpdateOutcome outcome) const {
    for (const auto& [o, d] : outcomes) {
      if (o == outcome) return d;
    }
    return "<none>";
  }

  std::string connection, message, status, caption;
  std::vector<UpdateRow_Struct> rows;
  int rowUpdates = 0;
  int autoConnectStarts = 0;
  bool ended = false;
  std::atomic<bool> progress{false};
  std::vector<std::pair<UpdateOutcome, std::string>> outcomes;
};

// Ticks the controller (messages every 5 ms instead of 500, so tests run quickly) until done()
// or the time is up; true when done() held.
inline bool Drive(TUpdateController& controller, TRecordingView& view,
                  const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (view.progress.exchange(false)) controller.OnProgress();
    controller.MessageTick();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace vqtts::test
