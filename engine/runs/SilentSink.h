#pragma once

#include <string>

#include "runs/StatusSink.h"

namespace pimbrook {

// For callers that show nothing of a run's status texts.
class SilentSink : public StatusSink {
 public:
  void RepaintStatus() override {}
  void SetStatus(const std::string&) override {}
  void ReportDone() override {}
};

}  // namespace pimbrook
