/*
 * Drives OutputFile through its sink and checks what Close returns, on files in temporary
 * directories and on an in-memory sink used as standard output.
 */
#include "maxims/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/files.h"

namespace tevra {
namespace {

TEST(OutputFileTest, ReplacesAnOldFile) {
  const std::string path = MakeTempDirectory() + "/out";
  WriteFileBytes(path, std::string(1000, 'o'));
  OutputFile output;
  ASSERT_TRUE(output.Create(path, {}));
  output.sink()->WriteLine("new");
  EXPECT_TRUE(output.Close());
  // WriteLine ends the line with CR LF, so 5 bytes replace the old 1000 and no old tail remains.
  EXPECT_EQ(ReadFileBytes(path), "new\r\n");
}

TEST(OutputFileTest, RefusesWhatCannotBeAFile) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/plain", "");
  for (const std::string& path : {std::string(), dir, dir + "/no/such/dir/out", dir + "/plain/out",
                                  dir + "/out" + std::string("\0x", 2)}) {
    OutputFile output;
    EXPECT_FALSE(output.Create(path, {})) << path;
  }
  // Had the last name been cut at its NUL, this is the file that would exist.
  EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
}

TEST(OutputFileTest, ReportsAFailedWriteWhenClosed) {
  const std::string path = MakeTempDirectory() + "/out";
  OutputFile output;
  ASSERT_TRUE(output.Create(path, {}));
  output.sink()->FailAfter(4);
  // Nothing is checked here: the failure must still be known when Close flushes.
  output.sink()->WriteLine("too long");
  EXPECT_FALSE(output.Close());
}

TEST(OutputFileTest, StandardOutputIsFlushedAndNoneDiscards) {
  std::string console;
  TextSink console_sink = TextSink::InMemory(&console);
  OutputFile standard;
  standard.UseStandardOutput(&console_sink);
  standard.sink()->Write("shown");
  EXPECT_TRUE(standard.Close());
  EXPECT_EQ(console, "shown");

  console_sink.FailAfter(0);
  OutputFile failing;
  failing.UseStandardOutput(&console_sink);
  failing.sink()->Write("lost");
  EXPECT_FALSE(failing.Close());

  OutputFile none;
  none.sink()->Write("discarded");
  // With no file opened, Close returns the flush result of the discarding sink.
  EXPECT_TRUE(none.Close());
}

}  // namespace
}  // namespace tevra
