// The file a listing is written to, such as the bulletin the BBS shows its
// callers (C:\SF\DISPLAY\LASTCALL.ANS). A reader of it finds the old
// content or the new one whole, never a part: the new content goes to a
// temporary file beside it that is renamed (or, for a file that does not
// exist yet, linked) into place in one step. Writers of one file take
// turns on its lock file (".NAME.lock" beside it, which stays; see
// platform/replace_file.h) from open() to commit(), so the writer that
// came later reads the later logs and puts its content in place last.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/file_system.h"
#include "platform/replace_file.h"

namespace vornakel {

// Refuses an output that is one of the logs to be read: putting the
// listing in its place would replace that log. `output` and each of `logs`
// are DOS or host paths; the files they name are compared by identity
// (platform::FileIdentity), so a hard or symbolic link, a DOS path or
// another letter case of a log is caught too. `logs` must be every log that
// will be read, rotated copies found by the program included. A name that
// names no entry (or none whose identity the host tells) clashes with
// nothing: its reading or writing fails later and says why. Asks the host
// only; creates nothing. Fails (kDescribed, the output's host path) with a
// detail that names the output and the log.
Status refuse_output_among_logs(platform::FileSystem& fs,
                                std::string_view output,
                                const std::vector<std::string>& logs);

class OutputFile {
 public:
  // `disk` must outlive the output.
  explicit OutputFile(platform::Disk& disk)
      : disk_(disk), replacement_(disk), lock_(disk) {}
  // An output that was not committed leaves nothing behind but the lock
  // file: the file is as it was, the temporary file removed.

  // Takes the writers' turn for the file that `path` names (a DOS path or
  // a host path, found in any letter case; a new file takes the name as
  // given, in a folder that exists). Fails, saying why in words (or as a
  // lookup fails, for an unmapped drive), when the file cannot be replaced
  // or created: its folder is missing, it is no regular file, this user
  // may not write it, or no temporary file can be made beside it.
  Status open(platform::FileSystem& fs, std::string_view path);

  // write() appends `piece` to the new content (a file that exists is
  // replaced by one written as the pieces come; a new one is made whole,
  // so it holds them until commit()), and commit() puts what they gave in
  // place as the file's whole content and lets the next writer go ahead.
  // Require a successful open(), and no write() after a failed one. Fail,
  // saying why in words, with the file as it was; commit() also, for a new
  // file that was made but whose temporary name could not be removed,
  // saying so.
  Status write(std::string_view piece);
  Status commit();

 private:
  Status create(std::string_view content);

  platform::Disk& disk_;
  platform::FileReplacement replacement_;
  platform::FileLock lock_;  // held for a file that is to be created
  std::string target_;
  std::string folder_;
  bool creating_ = false;
  std::string pending_;  // the content of a file to be created
};

}  // namespace vornakel
