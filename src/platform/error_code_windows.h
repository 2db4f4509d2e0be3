// The one mapping of the system's error codes (GetLastError()) to the
// errno values the program reports failures in, so that both hosts tell the
// same failure alike. Only the *_windows.cc files use this.
#pragma once

namespace vornakel::platform {

// The errno value that says what the system's `error` says; EIO for one
// without a closer match.
int errno_of(unsigned long error);

}  // namespace vornakel::platform
