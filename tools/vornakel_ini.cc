// vornakel-ini: reads and sets entries of profile files such as SFBBS.INI,
// for batch and install scripts. It finds files the way vornakel does:
// drive letters through VORNAKEL_DRIVE_X, names regardless of letter case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"
#include "common/held_file.h"
#include "common/text.h"
#include "config/profile.h"
#include "config/profile_writer.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "usage_answer.h"

namespace vornakel::tools {
namespace {

constexpr std::string_view kUsage =
    "usage: vornakel-ini get FILE SECTION KEY [DEFAULT]\n"
    "       vornakel-ini get-int FILE SECTION KEY DEFAULT\n"
    "       vornakel-ini set FILE SECTION KEY VALUE\n"
    "       vornakel-ini -h | --help | --version\n"
    "\n"
    "-h or --help anywhere among the arguments shows this text.\n"
    "\n"
    "get      prints the value of KEY in [SECTION], or DEFAULT (empty when\n"
    "         not given) when the section or the key is missing\n"
    "get-int  prints the leading digits of the value as a number from\n"
    "         -32768 to 32767, or DEFAULT when the value is missing or "
    "empty\n"
    "set      sets KEY=VALUE in [SECTION], adding the key or the section as\n"
    "         needed; FILE is created when it does not exist; the file is\n"
    "         replaced in one step, so it is never left half written\n"
    "\n"
    "FILE is a DOS path such as C:\\SF\\SFBBS.INI (drive X: is the folder\n"
    "named by VORNAKEL_DRIVE_X) or a host path; names are found regardless\n"
    "of letter case. SECTION and KEY are compared with their case, and KEY\n"
    "also matches an entry that begins with it. A last line without a line\n"
    "break is read, and kept by set. A UTF-8 byte-order mark is warned of;\n"
    "set does not add a section that the mark hides on the first line, and\n"
    "a UTF-16 FILE (Notepad's \"Unicode\") is not read: save it as plain DOS\n"
    "text.\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read or written, 2 wrong\n"
    "arguments.\n";

int wrong_arguments(platform::Console& console, std::string_view what) {
  return *usage_answer(console, "vornakel-ini", what, false, false, kUsage);
}

// A 16-bit number written as an optional sign and one to six decimal digits.
std::optional<std::int16_t> parse_int16(std::string_view text) {
  const std::string_view digits =
      text.substr(text.starts_with('-') || text.starts_with('+') ? 1 : 0);
  if (digits.empty() || digits.size() > 6 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::int32_t value = parse_decimal(text);
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

class IniTool {
 public:
  IniTool(const platform::Environment& env, platform::Console& console)
      : console_(console), fs_(env, platform::host_disk()) {}

  // Prints the value of `key` in the profile at `file`: with `number`, the
  // default, as get_profile_int() reads it; else as get_profile_string()
  // does, with `text` the default.
  int get(const std::string& file, const ProfileKey& key,
          const std::string& text, std::optional<std::int16_t> number) {
    Profile profile = Profile::open(file, fs_);
    if (!readable_encoding(file, profile)) return kToolFileFailure;
    std::optional<std::string> value;
    if (!number) {
      value = get_profile_string(profile, key, text, kLongestProfileValue);
    } else if (const std::optional<std::int16_t> read =
                   get_profile_int(profile, key, *number)) {
      value = std::to_string(*read);
    }
    if (!value) {
      tell("cannot read " + file + ": " + why_unread(file, profile));
      return kToolFileFailure;
    }
    console_.write_out(*value + "\n");
    return kToolDone;
  }

  int set(const std::string& file, const std::string& section,
          const std::string& key, const std::string& value) {
    // An entry that would not read back as given is a wrong argument,
    // refused before the file is looked at.
    if (const std::optional<std::string> refused =
            refusal_of_entry(section, key, value)) {
      return cannot_set(file, key, *refused, kToolUsage);
    }
    const Status written = set_profile_entry(section, key, value, file, fs_);
    if (!written) {
      return cannot_set(file, key, written.failure().reason(),
                        kToolFileFailure);
    }
    // The mark stays where it hid nothing; it is still told.
    Profile profile = Profile::open(file, fs_);
    readable_encoding(file, profile);
    return kToolDone;
  }

 private:
  // Tells `text` on standard error as the program's own line.
  void tell(const std::string& text) {
    console_.write_err("vornakel-ini: " + text + "\n");
  }

  // Tells what keeps sections of the open `profile` from being found, as
  // vornakel tells it: a UTF-8 byte-order mark with a warning; UTF-16 text,
  // in which nothing is found, as a file that cannot be read. False for
  // UTF-16.
  bool readable_encoding(const std::string& file, Profile& profile) {
    const ProfileEncoding encoding = profile.encoding();
    if (encoding == ProfileEncoding::kDosText) return true;
    const bool utf16 = encoding == ProfileEncoding::kUtf16;
    tell((utf16 ? "cannot read " + file + ": " : std::string("warning: ")) +
         encoding_problem(encoding, fs_.shown_path(file)));
    return !utf16;
  }

  // Tells why `key` cannot be set in `file`, and gives `status`.
  int cannot_set(const std::string& file, const std::string& key,
                 const std::string& why, int status) {
    tell("cannot set " + (key.empty() ? "the entry" : key) + " in " + file +
         ": " + why);
    return status;
  }

  // Why the `profile` at `file` gave no value.
  std::string why_unread(const std::string& file, const Profile& profile) {
    std::string why = "it is not a readable file";
    if (const std::optional<Failure>& unread = profile.read_failure()) {
      why = unread->reason();
    } else if (const std::optional<Failure>& failure = profile.open_failure()) {
      if (failure->kind != Failure::Kind::kHostError ||
          is_held_open(*failure)) {
        // An unmapped drive, a file held by another program, a device's
        // name, a name no file can have: each in its own words.
        why = reason_of(*failure, HeldFile::kProfile);
      } else if (!fs_.find(file)) {
        why = "no such file" + platform::relative_path_place(file);
      }
    }
    return why;
  }

  platform::Console& console_;
  platform::FileSystem fs_;
};

int run_ini_tool(const std::vector<std::string>& args,
                 const platform::Environment& env, platform::Console& console) {
  // Help and the version wherever they stand, before any command.
  if (const std::optional<int> answered =
          usage_answer(console, "vornakel-ini", "", asks_for_help(args, false),
                       stands_among(args, {"--version"}, false), kUsage)) {
    return *answered;
  }
  if (args.empty()) return wrong_arguments(console, "no command given");
  const std::string& command = args[0];
  IniTool tool(env, console);
  if (command == "get") {
    if (args.size() != 4 && args.size() != 5) {
      return wrong_arguments(console, "get takes FILE SECTION KEY [DEFAULT]");
    }
    return tool.get(args[1], {args[2], args[3]},
                    args.size() == 5 ? args[4] : "", std::nullopt);
  }
  if (command == "get-int") {
    if (args.size() != 5) {
      return wrong_arguments(console, "get-int takes FILE SECTION KEY DEFAULT");
    }
    const std::optional<std::int16_t> default_value = parse_int16(args[4]);
    if (!default_value) {
      return wrong_arguments(console,
                             "DEFAULT must be a number from -32768 to 32767");
    }
    return tool.get(args[1], {args[2], args[3]}, "", default_value);
  }
  if (command == "set") {
    if (args.size() != 5) {
      return wrong_arguments(console, "set takes FILE SECTION KEY VALUE");
    }
    return tool.set(args[1], args[2], args[3], args[4]);
  }
  return wrong_arguments(console, "unknown command " + command);
}

}  // namespace
}  // namespace vornakel::tools

int main(int argc, char** argv) {
  return vornakel::tools::run_tool(argc, argv, "vornakel-ini",
                                   vornakel::tools::run_ini_tool);
}
