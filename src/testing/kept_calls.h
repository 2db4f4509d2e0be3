// A test double for the log reader of vornakel-callers: a sink that keeps
// every call it is given, in order.
#pragma once

#include <vector>

#include "callers/call_log.h"

namespace vornakel::testing {

class KeptCalls final : public CallSink {
 public:
  void add(const Call& call) override { calls.push_back(call); }
  std::vector<Call> calls;
};

}  // namespace vornakel::testing
