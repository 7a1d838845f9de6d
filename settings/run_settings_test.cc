/*
 * Checks DecodeSettings on settings built in memory, so the files they name need not exist. One
 * table fixes how each text is understood, the other which names with a space at an end become
 * causes, in which order and with which wording. Both go through the one public function, which
 * leaves its helpers free to change.
 */
#include "settings/run_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevra {
namespace {

TEST(RunSettingsTest, TellsWhatEachSettingMeans) {
  using Kind = Frame::Kind;
  const struct {
    // Filled in the order of the file: log directory, maxims file, output file, log switch,
    // header, footer.
    Settings settings;
    bool log_on;
    std::string log_path;
    OutputKind output;
    Kind header_kind;
    std::string header_text;
  } cases[] = {
      {{"/logs/", "m", "/sig", "1", "-- $W", "@f"},
       true,
       "/logs/tevra.log",
       OutputKind::kFile,
       Kind::kTemplate,
       "-- $W"},
      {{"", "m", "", "10", "@/inc", ""},
       true,
       "tevra.log",
       OutputKind::kStandardOutput,
       Kind::kIncludeFile,
       "/inc"},
      {{"logs", "m", "0", "1x", "@", ""},
       true,
       "logstevra.log",
       OutputKind::kNone,
       Kind::kIncludeFile,
       ""},
      {{"", "m", "0ignored", " 1", " @x", ""},
       false,
       "tevra.log",
       OutputKind::kNone,
       Kind::kTemplate,
       " @x"},
      {{"", "m", " 0", "0", "", ""}, false, "tevra.log", OutputKind::kFile, Kind::kTemplate, ""},
      {{}, false, "tevra.log", OutputKind::kStandardOutput, Kind::kTemplate, ""},
  };
  for (const auto& c : cases) {
    const RunSettings run = DecodeSettings(c.settings);
    const std::string label = c.settings.LogSwitch + "|" + c.settings.OutputFile;
    EXPECT_EQ(run.log_on, c.log_on) << label;
    // No separator is put between folder and name: "logs" gives "logstevra.log", so a setting
    // without its final slash names another file.
    EXPECT_EQ(run.usage_log_path, c.log_path) << label;
    EXPECT_EQ(run.maxims_path, c.settings.MaximsFile) << label;
    EXPECT_EQ(run.output, c.output) << label;
    EXPECT_EQ(run.output_path, c.settings.OutputFile) << label;
    EXPECT_EQ(run.header.kind, c.header_kind) << label;
    EXPECT_EQ(run.header.text, c.header_text) << label;
  }
  // The table has no column for the footer, so its decoding is checked here by itself.
  const RunSettings footer = DecodeSettings({"", "", "", "", "", "@/foot"});
  EXPECT_EQ(footer.footer.kind, Kind::kIncludeFile);
  EXPECT_EQ(footer.footer.text, "/foot");
}

// A space at either end of a name is part of it, and unseen in messages.
TEST(RunSettingsTest, AFileNameWithASpaceAtAnEndIsACause) {
  const struct {
    Settings settings;
    // Expected in the order of the settings; number 4 never appears, as the log switch names no
    // file.
    std::vector<std::string> lines;  // each cause's file and what
  } cases[] = {
      {{"/logs/", "m", "/sig", "1", "", "@f"}, {}},
      {{"/logs/ ", " m", "/sig ", "1", "@ h", "@f "},
       {"/logs/ tevra.log|setting 1 of tevra.cfg ends with a space, which is part of the name",
        " m|setting 2 of tevra.cfg starts with a space, which is part of the name",
        "/sig |setting 3 of tevra.cfg ends with a space, which is part of the name",
        " h|setting 5 of tevra.cfg starts with a space, which is part of the name",
        "f |setting 6 of tevra.cfg ends with a space, which is part of the name"}},
      // Only names the run uses: no log, no output file, templates.
      {{"/logs/ ", "m", "0 ", "0", " $W", "x "}, {}},
      {{"/logs/ ", "m", "", "0", "", ""}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const Cause& cause : DecodeSettings(c.settings).causes) {
      lines.push_back(cause.file + "|" + cause.what);
      // A space is a trap, not a failure: it does not end the run.
      EXPECT_FALSE(cause.failure);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
}  // namespace tevra
