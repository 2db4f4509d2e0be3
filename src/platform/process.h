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

// The path of the running program, whose folder holds its profile and log.
// `argv0` is the name the program was started by, or null when missing.
//
// POSIX: when `argv0` names a folder (it holds a '/'), the result is that
// folder, made absolute with the links in it resolved, joined with the last
// name of `argv0` as given: a symbolic link to the program gives the link's
// own folder, not that of the file it points to. Otherwise (started through
// PATH, or the folder cannot be resolved) it is the real path of the running
// file (/proc/self/exe).
// Windows: the path of the running module.
// Either host returns `argv0` when it cannot tell otherwise, and an empty
// text when that is missing too.
std::string own_program_path(const char* argv0);

// True when the program was started by its bare name, found through PATH
// (`argv0` holds no separator), so its folder is wherever it was
// installed. Always false on Windows, whose programs are started from the
// folder they lie in or by their full path.
bool started_through_path(const char* argv0);

}  // namespace vornakel::platform
