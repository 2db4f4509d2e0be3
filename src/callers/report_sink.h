// Where a listing's text goes as it is made, piece by piece, so that a
// report of 100,000 calls never sits whole in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vornakel {

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // Takes the next piece of the text.
  virtual void write(std::string_view text) = 0;
};

// Gathers the small pieces of a report into blocks of kBlockBytes or a
// little more and gives each block to `out`, so that writing a report
// costs one host call per block rather than per line.
class BlockReportSink final : public ReportSink {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;

  explicit BlockReportSink(std::function<void(std::string_view)> out);
  BlockReportSink(const BlockReportSink&) = delete;
  BlockReportSink& operator=(const BlockReportSink&) = delete;

  void write(std::string_view piece) override;
  // Gives what is gathered to `out`. The text is complete only after it.
  void flush();

 private:
  std::function<void(std::string_view)> out_;
  std::string block_;
};

}  // namespace vornakel
