// get_profile_string on a real profile against the plain reading of a profile:
// the whole file cut into DOS lines, the section's header found as a whole
// line, its entries up to the first empty line, the first line that begins
// with the key and holds an "=" giving the text after its last "=".
//
// Input: four bytes (the size given to the lookup, where a run of "x" is
// put into the file and how long it is, its position), then the section,
// the key and the default, each ended by LF, then the file's bytes. The run
// of "x" joins the line it lands in, so lines longer than the reader keeps
// and lines that cross its 64 KiB chunks are tried too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/profile.h"
#include "fuzz_support.h"
#include "platform/file_system.h"
#include "profile_model.h"
#include "testing/map_environment.h"

namespace vornakel {
namespace {

std::string expected_value(std::string_view bytes, std::string_view section,
                           std::string_view key, std::string_view default_value,
                           std::size_t size) {
  const std::optional<std::string> value =
      fuzzing::entry_value(fuzzing::dos_lines(bytes), section, key);
  return std::string(value ? std::string_view(*value) : default_value)
      .substr(0, size - 1);
}

std::string with_run_of_x(std::string_view text, std::uint8_t placement,
                          std::uint8_t shift, std::uint8_t position) {
  std::size_t length = 0;
  switch (placement % 32) {
    case 30:  // the next bytes start just before the second chunk
      length = 65536u - 128u + shift;
      break;
    case 31:  // a line longer than the reader keeps
      length = 65536u + shift;
      break;
    default:
      length = (placement & 1u) != 0 ? shift % 16u : 0u;
      break;
  }
  const std::size_t at = text.empty() ? 0 : position % (text.size() + 1);
  std::string bytes;
  bytes.reserve(text.size() + length);  // one allocation, of up to 64 KiB
  bytes.append(text.substr(0, at));
  bytes.append(length, 'x');
  bytes.append(text.substr(at));
  return bytes;
}

}  // namespace
}  // namespace vornakel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vornakel;
  fuzzing::FieldReader input(data, size);
  const std::size_t out_size = std::size_t{input.take_byte()} + 1;
  const std::uint8_t placement = input.take_byte();
  const std::uint8_t shift = input.take_byte();
  const std::uint8_t position = input.take_byte();
  const std::string_view section = input.take();
  const std::string_view key = input.take();
  const std::string_view default_value = input.take();
  const std::string bytes =
      with_run_of_x(input.rest(), placement, shift, position);

  static const std::string root = fuzzing::scratch_dir() + "/c";
  static const bool made = std::filesystem::create_directories(root);
  fuzzing::check(made, "making the profile's folder");
  // Stored in another letter case than the run asks for.
  fuzzing::write_file(root + "/SfBbS.iNi", bytes);

  testing::MapEnvironment env({{"VORNAKEL_DRIVE_C", root}});
  platform::FileSystem fs(env, platform::host_disk());

  // The lookup on one open profile, with its section found once and then
  // asked again, as the run asks eleven times.
  Profile profile = Profile::open("C:\\SFBBS.INI", fs);
  const std::string expected =
      expected_value(bytes, section, key, default_value, out_size);
  for (int round = 0; round < 2; ++round) {
    const std::optional<std::string> out = get_profile_string(
        profile, {section, key}, default_value, out_size - 1);
    fuzzing::check(out == expected, "the value found");
  }

  Profile missing = Profile::open("C:\\MISSING.INI", fs);
  fuzzing::check(
      !get_profile_string(missing, {section, key}, default_value, out_size - 1),
      "a missing profile gives no value, not the default");
  return 0;
}
