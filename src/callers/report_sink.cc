/*
 * Gathers pieces in one string and hands it on at 64 KiB or on flush().
 */
#include "callers/report_sink.h"

#include <utility>

namespace vornakel {

BlockReportSink::BlockReportSink(std::function<void(std::string_view)> out)
    : out_(std::move(out)) {
  // The piece that crosses the limit fits without reallocating, up to 1024 bytes.
  block_.reserve(kBlockBytes + 1024);
}

void BlockReportSink::write(std::string_view piece) {
  block_.append(piece);
  if (block_.size() >= kBlockBytes) flush();
}

void BlockReportSink::flush() {
  if (block_.empty()) return;
  out_(block_);
  block_.clear();
}

}  // namespace vornakel
