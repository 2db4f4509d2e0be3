/*
 * Replaces or creates one output file, and checks beforehand that the output is not one of the
 * logs being read. open() picks between two paths and records the choice in creating_. An existing
 * file streams its pieces through replacement_, while a new one gathers them in pending_ under
 * lock_ until commit() hands them to create(). When the finished content cannot be given its name,
 * create() switches to the replacement path and sends the same content through write() and
 * commit() again.
 */
#include "callers/output_file.h"

#include <errno.h>

#include <optional>
#include <utility>

#include "common/held_file.h"
#include "platform/file.h"
#include "platform/new_file.h"

namespace vornakel {

namespace {

Failure cannot(const std::string& what, const std::string& host,
               const Failure& why) {
  return Failure::described(host,
                            what + ": " + reason_of(why, HeldFile::kBulletin));
}

// `done` when it succeeded, its failure as cannot() says it otherwise.
Status unless_cannot(const std::string& what, const std::string& host,
                     Status done) {
  if (done) return done;
  return cannot(what, host, done.failure());
}

}  // namespace

Status refuse_output_among_logs(platform::FileSystem& fs,
                                std::string_view output,
                                const std::vector<std::string>& logs) {
  const Result<std::string> target = fs.find(output);
  if (!target) return Done{};
  const Result<platform::FileIdentity> target_identity =
      fs.disk().identify(*target);
  if (!target_identity) return Done{};
  for (const std::string& log : logs) {
    const Result<std::string> found = fs.find(log);
    // A log that cannot be found is passed over, so the logs after it are still compared.
    if (!found) continue;
    const Result<platform::FileIdentity> identity = fs.disk().identify(*found);
    if (!identity || !(*identity == *target_identity)) continue;
    return Failure::described(
        *target, "--output " + std::string(output) + " is the log " + log +
                     (*found != log ? " (" + *found + ")" : "") +
                     ", which is read; the listing would replace it");
  }
  return Done{};
}

Status OutputFile::open(platform::FileSystem& fs, std::string_view path) {
  const Result<std::string> found = fs.find(path);
  // Other lookup failures fall through to the creation path, since the file may just not exist
  // yet; an unmapped drive leaves no folder to create it in.
  if (!found && found.failure().kind == Failure::Kind::kUnmappedDrive) {
    return found.failure();
  }
  if (found) {
    target_ = *found;
  } else {
    const Result<std::string> name = fs.name_for_create(path);
    const Result<std::string> folder = fs.parent_of(path);
    if (!name || !folder) {
      const Failure& why = name ? folder.failure() : name.failure();
      return Failure::described(why.host_path,
                                "cannot be created: " + why.describe());
    }
    target_ = *name;
    folder_ = *folder;
    if (Status locked = lock_.acquire(target_); !locked) {
      return cannot("cannot be created", target_, locked.failure());
    }
    // The lock is the writers' turn: a writer before this one may have
    // created the file meanwhile, and then it is replaced like any other.
    creating_ = !disk_.kind(target_);
    // lock_ stays held on this return, until create() releases it.
    if (creating_) return Done{};
    lock_.unlock();
  }
  return unless_cannot("cannot be replaced", target_,
                       replacement_.start(target_));
}

Status OutputFile::write(std::string_view piece) {
  if (creating_) {
    pending_.append(piece);
    return Done{};
  }
  return unless_cannot("cannot be replaced", target_,
                       replacement_.write(piece));
}

Status OutputFile::commit() {
  if (creating_) return create(pending_);
  return unless_cannot("cannot be replaced", target_, replacement_.commit());
}

// Failures to make or write the temporary file end here, as there is no whole content to name. A
// failure after those steps falls back to replacing the target.
Status OutputFile::create(std::string_view content) {
  const platform::NewFile made = platform::create_whole(
      disk_, folder_, target_, content, {.linked = true, .durable = true});
  if (made.file) {
    lock_.unlock();
    if (const std::optional<Failure>& left = made.temporary_left) {
      // The file is whole, but a second name of it stays beside it.
      return Failure::described(
          target_, "was made, but the temporary name it was written under, " +
                       left->host_path + ", could not be removed: " +
                       left->reason() + "; remove it");
    }
    return Done{};
  }
  const Failure& why = made.file.failure();
  if (made.failed_at == platform::NewFileStep::kCreate) {
    return cannot("cannot be created (no temporary file beside it)", target_,
                  why);
  }
  if (made.failed_at == platform::NewFileStep::kWrite) {
    return cannot("cannot be created", target_, why);
  }
  lock_.unlock();
  // This must be cleared before the calls below: with it still set, write() would append to
  // pending_, which `content` views when called from commit(), and commit() would enter create()
  // again.
  creating_ = false;
  if (why.error_number != EEXIST) {
    // The folder's file system cannot give a file a second name: the file
    // is made empty, then replaced as an existing one is.
    const Result<platform::File> empty =
        disk_.open(target_, platform::OpenMode::kCreate);
    // EEXIST here means that another writer made the file after lock_ was released; it is then
    // replaced like any existing file.
    if (!empty && empty.failure().error_number != EEXIST) {
      return cannot("cannot be created", target_, empty.failure());
    }
  }
  if (Status started = replacement_.start(target_); !started) {
    return cannot("cannot be created", target_, started.failure());
  }
  // write() and commit() word their own failures, so these are passed on without another cannot().
  if (Status written = write(content); !written) return written;
  return commit();
}

}  // namespace vornakel
