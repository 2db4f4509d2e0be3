#include "platform/replace_file.h"

#include <utility>

namespace vornakel::platform {

// The steps every host takes alike; the creation of the temporary file and
// the rename over the target are the host's own.

bool FileReplacement::fail(std::string message) {
  error_ = std::move(message);
  abandon();
  return false;
}

bool FileReplacement::write(std::string_view data) {
  if (!active_) return false;
  if (replace_step_fails(ReplaceStep::kWrite)) {
    return fail("cannot write " + temp_ + ": " + host_reason(true));
  }
  if (!file_.write_all(data)) {
    return fail("cannot write " + temp_ + ": " + host_reason(false));
  }
  return true;
}

bool FileReplacement::commit() {
  if (!active_) return false;
  if (replace_step_fails(ReplaceStep::kSync)) {
    return fail("cannot flush " + temp_ + ": " + host_reason(true));
  }
  if (!file_.sync()) {
    return fail("cannot flush " + temp_ + ": " + host_reason(false));
  }
  if (replace_step_fails(ReplaceStep::kClose)) {
    return fail("cannot close " + temp_ + ": " + host_reason(true));
  }
  if (!file_.close()) {
    return fail("cannot close " + temp_ + ": " + host_reason(false));
  }
  if (replace_step_fails(ReplaceStep::kRename)) {
    return fail("cannot rename " + temp_ + " to " + target_ + ": " +
                host_reason(true));
  }
  return rename_into_place();
}

void FileReplacement::abandon() {
  if (!active_) return;
  file_.close();
  remove_host_file(temp_);
  temp_.clear();
  active_ = false;
}

}  // namespace vornakel::platform
