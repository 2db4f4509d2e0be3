/*
 * Runs both configuration loaders on profile files the tests write, and checks the values, the log
 * lines and the console text. A test makes its file with ini() and passes the path to basic() or
 * program(), which open a new profile on each call, so section places found in one call do not
 * carry over to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/basic_config.h"
#include "testing/map_environment.h"
#include "testing/recording_log.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

using vornakel::testing::RecordingLog;

class ConfigTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so env_ has to stay above fs_, which is
  // built from it.
  ConfigTest() : fs_(env_, platform::host_disk()) {}

  // The file name is fixed, so a test with several texts loads each one before it writes the next.
  std::string ini(const std::string& text) {
    tree_.write("SFBBS.INI", text);
    return tree_.path("SFBBS.INI");
  }

  // The loaders as the run calls them, on a profile opened for the call;
  // their outcome as 0 or -1.
  int basic(std::int16_t node, const std::string& path, BasicConfig& config) {
    Profile profile = Profile::open(path, fs_);
    config = load_basic_config(profile, node, log_, console_);
    // The loader has no failure to report, so this is 0 even when the profile did not open; that
    // shows in the values.
    return 0;
  }
  int program(const std::string& path, ProgramConfig& config) {
    Profile profile = Profile::open(path, fs_);
    std::optional<ProgramConfig> loaded =
        load_program_config(profile, path, log_, console_);
    // Leaves `config` as the caller made it, which is why the failing rows of ProgramConfigTable
    // expect an empty fd_dir.
    if (!loaded) return -1;
    config = *loaded;
    return 0;
  }

  vornakel::testing::TempTree tree_;
  testing::MapEnvironment env_;
  platform::StringConsole console_;
  platform::FileSystem fs_;
  RecordingLog log_;
};

TEST_F(ConfigTest, BasicConfigDefaultsWithoutSections) {
  BasicConfig config;
  // The only section is a foreign one, so every lookup falls back to its default. The default
  // directories already end in a backslash and get no second one.
  EXPECT_EQ(basic(1, ini("[OTHER]\r\nX=1\r\n"), config), 0);
  EXPECT_EQ(config.bbs_name, "Your BBS System");
  EXPECT_EQ(config.sysop_name, "Sysop");
  EXPECT_EQ(config.bbs_loc, "Anytown, USA");
  EXPECT_EQ(config.bbs_phone, "0 000 000 0000");
  EXPECT_EQ(config.bbs_fax, "0 000 000 0000");
  EXPECT_EQ(config.bbs_tag, "This is reserved for a tagline");
  EXPECT_EQ(config.root_dir, "C:\\SF\\");
  EXPECT_EQ(config.work_dir, "C:\\SF\\WORK\\");
  EXPECT_EQ(config.message_dir, "C:\\SF\\MESSAGE\\");
  EXPECT_EQ(config.display_dir, "C:\\SF\\DISPLAY\\");
  EXPECT_EQ(log_.lines,
            std::vector<std::string>{"- Loading Basic Configuration"});
  EXPECT_EQ(console_.out, "Loading Basic Configuration\n");
}

TEST_F(ConfigTest, BasicConfigValuesCapacitiesAndNodeKeys) {
  // Each long value exceeds its capacity: 50 characters where 40 are kept, 40 where 30 are, 90
  // where 70 are, and 70 where 62 are. The blank lines end the sections. DISPLAY_DIR1 is left out,
  // so it takes its default.
  const std::string path =
      ini("[BBS_INFO]\r\nBBS_NAME=" + std::string(50, 'N') + "\r\nBBS_PHONE=" +
          std::string(40, '1') + "\r\nBBS_TAG=" + std::string(90, 'T') +
          "\r\n\r\n"
          "[NODE_1]\r\nROOT_DIR12=c:\\wrong\r\nROOT_DIR1=c:\\bbs\r\n"
          "WORK_DIR1=C:\\BBS\\WORK\\\r\nMESSAGE_DIR1=" +
          std::string(70, 'm') +
          "\r\n\r\n"
          "[NODE_12]\r\nROOT_DIR12=d:\\node12\r\n\r\n"
          "[NODE_-5]\r\nROOT_DIR-5=e:\\neg\r\n\r\n"
          "[NODE_1000]\r\nROOT_DIR1000=f:\\big\r\n");
  BasicConfig one;
  basic(1, path, one);
  EXPECT_EQ(one.bbs_name, std::string(40, 'N'));
  EXPECT_EQ(one.bbs_phone, std::string(30, '1'));
  EXPECT_EQ(one.bbs_tag, std::string(70, 'T'));
  // ROOT_DIR12 stands first and matches ROOT_DIR1 as a prefix.
  EXPECT_EQ(one.root_dir, "C:\\WRONG\\");
  EXPECT_EQ(one.work_dir, "C:\\BBS\\WORK\\");
  // The cut to 62 characters comes before the backslash is added, so the result has 63.
  EXPECT_EQ(one.message_dir, std::string(62, 'M') + "\\");
  EXPECT_EQ(one.display_dir, "C:\\SF\\DISPLAY\\");

  // The minus sign is part of the section and key names. Node 2 has no section, so its root is the
  // default.
  const struct {
    std::int16_t node;
    const char* root;
  } nodes[] = {{12, "D:\\NODE12\\"},
               {-5, "E:\\NEG\\"},
               {1000, "F:\\BIG\\"},
               {2, "C:\\SF\\"}};
  for (const auto& n : nodes) {
    BasicConfig config;
    basic(n.node, path, config);
    EXPECT_EQ(config.root_dir, n.root) << n.node;
  }
  EXPECT_EQ(node_section_name(1000), "NODE_1000");
  EXPECT_EQ(node_section_name(-32768), "NODE_-32768");
}

TEST_F(ConfigTest, BasicConfigWithoutProfileLeavesEmptyValues) {
  BasicConfig config;
  // No file of this name was written. The values are empty rather than the defaults, and a
  // directory is just the backslash added to an empty text.
  EXPECT_EQ(basic(1, tree_.path("NONE.INI"), config), 0);
  EXPECT_EQ(config.bbs_name, "");
  EXPECT_EQ(config.bbs_tag, "");
  EXPECT_EQ(config.root_dir, "\\");
  EXPECT_EQ(config.display_dir, "\\");
}

TEST_F(ConfigTest, ProgramConfigTable) {
  // A single blank is a value, so it passes and becomes " \". An empty line ahead of FD_DIR ends
  // the section before the key is reached. The last row shows that a final line without a line
  // break still counts.
  const struct {
    std::string file;
    int result;
    const char* fd_dir;
  } cases[] = {
      {"[VORN_AKEL]\r\nFD_DIR=c:\\fd\r\n", 0, "C:\\FD\\"},
      {"[VORN_AKEL]\r\nFD_DIR=C:\\FD\\\r\n", 0, "C:\\FD\\"},
      {"[VORN_AKEL]\r\nFD_DIR= \r\n", 0, " \\"},
      {"[VORN_AKEL]\r\nFD_DIR=\r\n", -1, ""},
      {"[VORN_AKEL]\r\n\r\nFD_DIR=C:\\FD\r\n", -1, ""},
      {"[OTHER]\r\nFD_DIR=C:\\FD\r\n", -1, ""},
      {"[VORN_AKEL]\r\nFD_DIR=c:\\fd", 0, "C:\\FD\\"},
  };
  for (const auto& c : cases) {
    // The log gathers lines for the whole test, so without this a case would also see those of the
    // cases before it.
    log_.lines.clear();
    ProgramConfig config;
    const std::string path = ini(c.file);
    EXPECT_EQ(program(path, config), c.result) << c.file;
    EXPECT_EQ(config.fd_dir, c.fd_dir) << c.file;
    std::vector<std::string> expected = {"- Loading VORNAKEL Configuration"};
    if (c.result != 0) expected.push_back("! FD_DIR not defined in " + path);
    EXPECT_EQ(log_.lines, expected) << c.file;
  }
}

TEST_F(ConfigTest, ProgramConfigWithoutProfileFails) {
  ProgramConfig config;
  EXPECT_EQ(program(tree_.path("NONE.INI"), config), -1);
  // The stage is shown before FD_DIR is looked up, so the line is there although loading fails.
  EXPECT_EQ(console_.out, "Loading VORNAKEL Configuration\n");
}

}  // namespace
}  // namespace vornakel
