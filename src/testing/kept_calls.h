// Test doubles for vornakel-callers: a sink that keeps every call it is
// given, in order, one that keeps a report's whole text, and a log read
// whole by the name a user gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "callers/call_log.h"
#include "callers/log_reader.h"
#include "callers/report_sink.h"
#include "common/result.h"
#include "platform/file_system.h"

namespace vornakel::testing {

class KeptCalls final : public CallSink {
 public:
  void add(const Call& call) override { calls.push_back(call); }
  std::vector<Call> calls;
};

class StringReportSink final : public ReportSink {
 public:
  void write(std::string_view piece) override { text.append(piece); }
  std::string text;
};

// read_call_log() on the log that `path` names: a DOS path (drive X:
// mapped through VORNAKEL_DRIVE_X) or a host path, in any letter case.
// Fails like FileSystem::open_for_reading(), or as read_call_log() does
// with the host path in the failure.
inline Status read_call_log_file(platform::FileSystem& fs,
                                 std::string_view path, CallLogParser& parser) {
  Result<platform::File> file = fs.open_for_reading(path);
  if (!file) return file.failure();
  Status read = read_call_log(*file, parser);
  if (read) return read;
  Failure why = read.failure();
  why.host_path = fs.shown_path(path);
  return why;
}

}  // namespace vornakel::testing
