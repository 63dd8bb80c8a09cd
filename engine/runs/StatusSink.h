#pragma once

#include <string>

namespace pimbrook {

// What a run reports while it works. Each update repaints the old text before setting the new one.
class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void RepaintStatus() = 0;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void ReportDone() = 0;
};

}  // namespace pimbrook
