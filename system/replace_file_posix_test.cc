#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "system/replace_file.h"
#include "testing/files.h"

namespace tevra {
namespace {

// True when signal_number has its default action in this process: a
// handler that a sanitizer set stays, and is not tried.
bool HasDefaultAction(int signal_number) {
  struct sigaction action {};
  return sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_DFL;
}

// Where a new file must have a name from the start, every signal that ends
// the program and may be caught removes it, the faults' and the real-time
// ones included, and the old file stays as it was.
TEST(ReplaceFilePosixTest, EverySignalThatEndsTheRunRemovesANamedNewFile) {
  const std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,  SIGPWR,
                                    SIGIO,   SIGSYS,  SIGTRAP, SIGABRT,  SIGBUS,
                                    SIGSEGV, SIGFPE,  SIGUSR1, SIGRTMIN, SIGRTMAX};
  int tried = 0;
  for (const int signal_number : signals) {
    if (!HasDefaultAction(signal_number)) continue;
    ++tried;
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      ReplacementFile::AllowUnnamedFiles(false);
      ReplacementFile replacement;
      if (replacement.Open(dir + "/sig") != ReplacementFile::Opened::kExisting ||
          !replacement.Start() || !replacement.replacing() ||
          std::fputs("new", replacement.file()) < 0 || std::fflush(replacement.file()) != 0) {
        _exit(2);
      }
      raise(signal_number);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal_number << ", status " << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"sig"}) << "signal " << signal_number;
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old");
  }
  EXPECT_GT(tried, 0);
}

}  // namespace
}  // namespace tevra
