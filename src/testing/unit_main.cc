// The unit tests' entry: GoogleTest's own, plus a listener that adds every
// skipped test to the file VORNAKEL_SKIP_LOG names (when it is set), in the
// integration tests' form: stage, test and reason, separated by tabs. The
// test command reads that file to say at its end what did not run and why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace {

// Tabs and line breaks would split the record's fields or lines.
std::string one_line(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == '\t' || c == '\n' || c == '\r' || c == ' ';
    if (!blank) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != ' ') {
      out.push_back(' ');
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class SkipRecorder : public testing::EmptyTestEventListener {
 public:
  explicit SkipRecorder(std::string record) : record_(std::move(record)) {}

  void OnTestEnd(const testing::TestInfo& info) override {
    const testing::TestResult& result = *info.result();
    if (!result.Skipped()) return;
    std::string reason = "skipped";
    for (int i = 0; i < result.total_part_count(); ++i) {
      const testing::TestPartResult& part = result.GetTestPartResult(i);
      if (part.skipped() && part.message()[0] != '\0') {
        reason = part.message();
      }
    }
    const char* stage = std::getenv("VORNAKEL_SKIP_STAGE");
    // One short write in append mode: test processes running at once never
    // mix their lines.
    const std::string line =
        one_line(stage != nullptr ? stage : "-") + '\t' +
        one_line(std::string(info.test_suite_name()) + "." + info.name()) +
        '\t' + one_line(reason) + '\n';
    std::ofstream(record_, std::ios::app | std::ios::binary) << line;
  }

 private:
  std::string record_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const char* record = std::getenv("VORNAKEL_SKIP_LOG");
      record != nullptr && record[0] != '\0') {
    testing::UnitTest::GetInstance()->listeners().Append(
        new SkipRecorder(record));
  }
  return RUN_ALL_TESTS();
}
