// The running program itself.
#pragma once

#include <string>

namespace vornakel::platform {

// Makes the process safe to work in; every program calls it first, before
// it opens any file. Descriptors 0, 1 and 2 that are closed get the null
// device, so that no file the program opens can become standard output or
// error and receive console text. A closed pipe or a file-size limit makes
// a write fail with an error instead of ending the process halfway.
// False when the standard descriptors cannot be made safe; the program must
// then stop at once without opening anything.
bool prepare_process();

// The real path of the running program file; `argv0` when the host cannot
// tell (or an empty text when that is missing too).
std::string own_program_path(const char* argv0);

}  // namespace vornakel::platform
