/*
 * Forwards run-loop events to the frame's monitor: status words pass straight through, and each
 * statement about to run is shown unless the frame is closing.
 */
#include "engine/debug/monitor_observer.h"

#include "engine/script/tel_basic.h"
#include "frame/monitor.h"
#include "frame/run_cfg.h"

namespace engine {

void MonitorRunObserver::SetLineStatus(int32_t line_no, std::string_view status) {
  frame::SetLineStatus(line_no, status);
}

bool MonitorRunObserver::WatchesSteps(int32_t) const {
  // The line number is ignored: every line's statements are watched exactly when the sentence mode
  // is 1 or 2.
  const int32_t mode = frame::RunCfg().sentence_mode;
  return mode == 1 || mode == 2;
}

void MonitorRunObserver::OnStepMain(const TagTelBasic& script, int32_t index,
                                    std::string_view source, int32_t line_no) {
  if (Closing()) return;
  if (script.isChild) {
    frame::DispSentence(source, line_no);
  } else {
    frame::MarkLineStep(line_no, index);
  }
}

void MonitorRunObserver::OnStepSub(const TagTelBasic&, int32_t, std::string_view source,
                                   int32_t line_no, bool, bool) {
  if (Closing()) return;
  frame::DispSentence(source, line_no);
}

}  // namespace engine
