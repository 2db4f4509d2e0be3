/*
 * Puts a Failure into words, choosing them by its kind and then by its error number.
 */
#include "common/result.h"

#include <system_error>

namespace vornakel {

std::string Failure::reason() const {
  if (kind == Kind::kUnmappedDrive) {
    return std::string("drive ") + drive +
           ": is not mapped: set VORNAKEL_DRIVE_" + drive +
           " to the folder that holds drive " + drive + ":";
  }
  if (kind == Kind::kDescribed) return detail;
  // Zero is no error to the system, so its message would not tell of a failure.
  if (error_number == 0) return "failed";
  return std::generic_category().message(error_number);
}

std::string Failure::describe() const {
  return host_path.empty() ? reason() : host_path + ": " + reason();
}

}  // namespace vornakel
