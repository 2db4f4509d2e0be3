// Random names, the temporary files made under them, and new files made
// whole.
#include "platform/new_file.h"

#include <errno.h>

#include <optional>
#include <string>
#include <utility>

#include "common/text.h"
#include "platform/host_path.h"

namespace vornakel::platform {

std::optional<std::string> random_name_suffix(Disk& disk) {
  unsigned char bytes[8];
  if (!disk.random_bytes(bytes, sizeof bytes)) return std::nullopt;
  std::string suffix;
  suffix.reserve(2 * sizeof bytes);
  for (const unsigned char byte : bytes) {
    suffix.push_back(hex_digit(byte >> 4, true));
    suffix.push_back(hex_digit(byte, true));
  }
  return suffix;
}

namespace {

// The mode that makes, under its name at once, what `mode` makes unnamed.
OpenMode named_counterpart(OpenMode mode) {
  if (mode == OpenMode::kUnnamed) return OpenMode::kCreate;
  if (mode == OpenMode::kUnnamedReplacement) return OpenMode::kReplacement;
  return mode;
}

}  // namespace

Result<TemporaryFile> create_temporary(Disk& disk, const std::string& dir,
                                       const std::string& stem, OpenMode mode) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
    const std::optional<std::string> suffix = random_name_suffix(disk);
    if (!suffix) {
      error = EIO;
      break;
    }
    std::string path = host_join(dir, stem + *suffix + ".tmp");
    Result<File> file = disk.open(path, mode);
    if (!file && file.failure().error_number == EOPNOTSUPP &&
        mode != named_counterpart(mode)) {
      // No unnamed files here: one under its name, from now on.
      mode = named_counterpart(mode);
      file = disk.open(path, mode);
    }
    if (file) {
      return TemporaryFile{std::move(*file), std::move(path),
                           mode == named_counterpart(mode)};
    }
    error = file.failure().error_number;
  }
  return Failure::host(dir.empty() ? std::string(".") : dir, error);
}

NewFile create_whole(Disk& disk, const std::string& folder,
                     const std::string& host_path, std::string_view content,
                     NewFileWay way) {
  // The new file, and the name its content is written under.
  TemporaryFile made{File(), host_path};
  if (way.linked) {
    Result<TemporaryFile> temporary = create_temporary(
        disk, folder, "." + split_host_path(host_path).name + ".",
        OpenMode::kUnnamed);
    if (!temporary) return {temporary.failure(), NewFileStep::kCreate};
    made = std::move(*temporary);
  } else {
    Result<File> created = disk.open(host_path, OpenMode::kCreate);
    if (!created) return {created.failure(), NewFileStep::kCreate};
    made.file = std::move(*created);
  }
  File& file = made.file;
  // The first step that fails tells why; a network share may tell of a
  // failed write only when the file is closed.
  Status filled = file.write_all(content);
  if (filled && way.durable) filled = file.sync();
  if (filled && !made.named) {
    // Named only now, with all of its content: a program killed before
    // leaves nothing, and no second name is ever left behind.
    if (Status named = disk.give_name(file.native_handle(), host_path);
        !named) {
      file.close();
      return {named.failure(), NewFileStep::kName};
    }
    made.host_path = host_path;
    made.named = true;
  }
  if (filled && way.durable) filled = file.close();
  if (!filled) {
    file.close();
    if (made.named) disk.remove(made.host_path);
    return {Failure::host(host_path, filled.failure().error_number),
            NewFileStep::kWrite};
  }
  std::optional<Failure> left;  // the temporary name, if it stays
  if (made.host_path != host_path) {
    const Status linked = disk.link(made.host_path, host_path);
    const Status removed = disk.remove(made.host_path);
    if (!linked) return {linked.failure(), NewFileStep::kName};
    if (!removed) left = removed.failure();
  }
  // The new name outlasts a crash once its folder is flushed; a failure
  // there changes nothing about the outcome.
  if (way.durable) disk.sync_folder(folder);
  return {std::move(file), NewFileStep::kName, std::move(left)};
}

}  // namespace vornakel::platform
