// How failures travel: a function whose only failure is absence returns
// std::optional; one whose caller needs to know why returns Result<T>,
// which holds either the value or a Failure that says what went wrong,
// where on the host, and the system's reason.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vornakel {

struct Failure {
  enum class Kind {
    kUnmappedDrive,  // the DOS drive has no host folder
    kHostError,      // the host refused: `error_number` says why
    kDescribed,      // told in words, `detail`: content that is not what
                     // it must be, or a step that failed and its reason
  };

  Kind kind = Kind::kHostError;
  // The host path concerned, as it is on disk where it exists: the missing
  // name itself, a folder that is missing on the way, or the file that was
  // refused.
  std::string host_path;
  int error_number = 0;  // an errno value; 0 when the host gave none
  char drive = '\0';     // for kUnmappedDrive: the drive letter
  std::string detail;    // for kDescribed: what is wrong, in words

  // A failure of each kind, its fields given in the order declared.
  static Failure unmapped_drive(char drive) {
    return {Kind::kUnmappedDrive, {}, 0, drive, {}};
  }
  static Failure host(std::string host_path, int error_number) {
    return {Kind::kHostError, std::move(host_path), error_number, '\0', {}};
  }
  static Failure described(std::string host_path, std::string detail) {
    return {Kind::kDescribed, std::move(host_path), 0, '\0', std::move(detail)};
  }

  // The system's words for `error_number` ("No such file or directory"),
  // for an unmapped drive what to set, else the detail.
  std::string reason() const;
  // "HOST_PATH: REASON", or the reason alone when there is no host path.
  std::string describe() const;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT: implicit
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Require ok().
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // Requires !ok().
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// The value of a Result that has nothing to give but its success.
struct Done {};
using Status = Result<Done>;

}  // namespace vornakel
