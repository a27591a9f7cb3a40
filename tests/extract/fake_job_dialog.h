// A JobDialog that records what a job did to it.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "extract/extract_job.h"

class FakeJobDialog final : public JobDialog {
 public:
  void AppendLog(const char16_t* text) override {
    {
      std::lock_guard lock(mutex_);
      log.push_back(text);
    }
    if (onLog) onLog(text);
  }
  void SetStartButton(const char16_t* text, bool enabled) override {
    std::lock_guard lock(mutex_);
    button = Button{text, enabled};
    ++buttonCalls;
  }

  struct Button {
    std::u16string text;
    bool enabled;
    bool operator==(const Button&) const = default;
  };

  std::vector<std::u16string> log;
  std::optional<Button> button;
  int buttonCalls = 0;
  std::function<void(const char16_t*)> onLog;  // called after each log text is recorded

 private:
  std::mutex mutex_;
};
