#include "app/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "history/selection.h"
#include "text/test_support.h"

namespace tevra {
namespace {

LocalTime FixedClock() { return {2026, 12, 22, 8, 3}; }

const std::string kBannerLine = std::string(kBanner) + "\r\n";

std::string CountLine(int count) {
  return "N\xF8 di frasi disponibili: " + std::to_string(count) + "\r\n";
}

std::string UsedLine(int used, int never) {
  return "N\xF8 delle frasi usate: " + std::to_string(used) +
         "\n\rN\xF8 delle frasi mai usate (esclusa l'attuale): " + std::to_string(never) + "\r\n";
}

class RunTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDirectory(); }

  void Configure(const std::string& log_switch, const std::string& header = "",
                 const std::string& footer = "") {
    WriteFileBytes(dir_ + "/tevra.cfg", CrLfLines({"# test", dir_ + "/", dir_ + "/maxims",
                                                   dir_ + "/out", log_switch, header, footer}));
  }

  void Maxims(const std::vector<std::string>& lines) {
    WriteFileBytes(dir_ + "/maxims", CrLfLines(lines));
  }

  int RunOnce(std::uint64_t seed = 1) {
    console_.clear();
    RunEnvironment environment;
    environment.config_path = dir_ + "/tevra.cfg";
    environment.clock = FixedClock;
    environment.seed = seed;
    environment.console.memory = &console_;
    return tevra::Run(&environment);
  }

  std::string Log() { return ReadFileBytes(dir_ + "/tevra.log"); }

  std::string dir_;
  std::string console_;
};

TEST_F(RunTest, WritesEveryLineOfARunWithTheLogOn) {
  Configure("1", "-- $O:$m$W", "@" + dir_ + "/footer");
  WriteFileBytes(dir_ + "/footer", "footer\r\n");
  Maxims({"@", "only maxim", "second line", "@"});
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_EQ(console_, kBannerLine + CountLine(2) + UsedLine(0, 2) + "\r\n" +
                          (DrawIndex(2, 1) == 1 ? "only maxim\r\nsecond line\r\n" : ""));
  EXPECT_EQ(Log(), std::to_string(DrawIndex(2, 1)) + "\r\n");
}

TEST_F(RunTest, ShowsEveryMaximOnceBeforeStartingAgain) {
  Configure("1");
  Maxims({"@", "m1", "@", "m2", "@", "m3", "@", "m4", "@", "m5"});
  std::set<std::string> shown;
  for (std::uint64_t seed = 0; seed < 5; ++seed) {
    EXPECT_EQ(RunOnce(seed * 7919), 0);
    shown.insert(ReadFileBytes(dir_ + "/out"));
    EXPECT_EQ(console_.find("Tutte"), std::string::npos);
  }
  EXPECT_EQ(shown.size(), 5u);
  EXPECT_EQ(RunOnce(11), 0);
  EXPECT_EQ(console_, kBannerLine + CountLine(5) + UsedLine(5, 0) +
                          "Tutte le frasi sono state usate almeno una volta..\r\n" + "\r\n" +
                          ReadFileBytes(dir_ + "/out") + "\r\n");
  EXPECT_EQ(Log(), std::to_string(DrawIndex(5, 11)) + "\r\n");
}

TEST_F(RunTest, NeverUsedCountMayBeNegative) {
  Configure("1");
  Maxims({"@", "a", "@", "b"});
  WriteFileBytes(dir_ + "/tevra.log", "1\r\n2\r\n7\r\n9\r\n");
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_NE(console_.find(UsedLine(4, -2)), std::string::npos);
}

TEST_F(RunTest, LogSwitchIsOnlyTheFirstCharacterOne) {
  const struct {
    std::string value;
    bool on;
  } cases[] = {{"1", true}, {"10", true}, {"1x", true}, {" 1", false}, {"0", false}, {"", false}};
  Maxims({"@", "a"});
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ + "/tevra.log");
    Configure(c.value);
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_EQ(console_.find("usate") != std::string::npos, c.on) << c.value;
    EXPECT_EQ(Log(), c.on ? "1\r\n" : "<missing>") << c.value;
  }
}

TEST_F(RunTest, MissingMaximsFileEndsAfterCreatingTheLog) {
  Configure("1");
  EXPECT_EQ(RunOnce(), 1);
  EXPECT_EQ(console_, kBannerLine + "\aAttenzione!!! Il file delle massime " + dir_ +
                          "/maxims non esiste!\r\n");
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(ReadFileBytes(dir_ + "/out"), "<missing>");
}

TEST_F(RunTest, ShortConfigurationIsReportedAndTheRunGoesOn) {
  WriteFileBytes(dir_ + "/tevra.cfg", CrLfLines({"", dir_ + "/maxims"}));
  Maxims({"@", "a"});
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_EQ(console_, kBannerLine + "errore di cfg\r\n" + CountLine(1) + "\r\na\r\na\r\n\r\n");
}

TEST_F(RunTest, FailedOutputLeavesTheLogAlone) {
  WriteFileBytes(dir_ + "/tevra.cfg",
                 CrLfLines({dir_ + "/", dir_ + "/maxims", dir_ + "/no/dir/out", "1", "", ""}));
  Maxims({"@", "a"});
  WriteFileBytes(dir_ + "/tevra.log", "5\r\n");
  EXPECT_EQ(RunOnce(), 1);
  EXPECT_EQ(console_, kBannerLine + CountLine(1) + UsedLine(1, 0) +
                          "\aAttenzione!! Non riesco a creare" + dir_ + "/no/dir/out\r\n");
  EXPECT_EQ(Log(), "5\r\n");
}

}  // namespace
}  // namespace tevra
