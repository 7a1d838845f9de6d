#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "system/ending_signals.h"
#include "system/new_file.h"
#include "system/target_file.h"
#include "testing/files.h"

namespace tevra {
namespace {

const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPWR,  SIGIO,   SIGSYS, SIGTRAP,
                        SIGABRT, SIGBUS,  SIGSEGV, SIGFPE,  SIGUSR1, SIGALRM, SIGXCPU};

// Runs work in a child whose ending signals have their default action (the
// parent's may have Tevra's handler, or a sanitizer's), then raises
// signal_number there; true when the child ended by that signal.
template <typename Work>
bool EndedBySignalAfter(int signal_number, Work work) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (const int each : kSignals) std::signal(each, SIG_DFL);
    for (int each = SIGRTMIN; each <= SIGRTMAX; ++each) std::signal(each, SIG_DFL);
    if (!work()) _exit(2);
    raise(signal_number);
    _exit(3);
  }
  int status = 0;
  return child != -1 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
         WTERMSIG(status) == signal_number;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Where a new file must have a name from the start, every signal that ends
// the program and may be caught removes it, the faults' and the real-time
// ones included, and the old file stays as it was.
TEST(EndingSignalsTest, EverySignalThatEndsTheRunRemovesANamedNewFile) {
  std::vector<int> signals(std::begin(kSignals), std::end(kSignals));
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMAX);
  for (const int signal_number : signals) {
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    EXPECT_TRUE(EndedBySignalAfter(signal_number,
                                   [&] {
                                     NewFile::AllowUnnamedFiles(false);
                                     static TargetFile target;
                                     static NewFile file;
                                     return target.Open(dir + "/sig", false) ==
                                                TargetFile::Found::kExisting &&
                                            file.Make(target) == NewFile::Made::kMade &&
                                            std::fputs("new", file.stream()) >= 0 &&
                                            std::fflush(file.stream()) == 0 &&
                                            Names(dir).size() == 2;
                                   }))
        << "signal " << signal_number;
    EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"}) << "signal " << signal_number;
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old");
  }
}

// A file written in place gets its old content back when a signal ends the
// run in the middle of the writing (a closed terminal, a kill): the bytes
// and the length published are put back first.
TEST(EndingSignalsTest, AnEndingSignalPutsBackAFileWrittenInPlace) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    const std::string dir = MakeTempDirectory();
    const std::string old(8192, 'o');
    WriteFileBytes(dir + "/sig", old);
    EXPECT_TRUE(EndedBySignalAfter(signal_number,
                                   [&] {
                                     static std::FILE* file = nullptr;
                                     static PutBack put_back;
                                     file = std::fopen((dir + "/sig").c_str(), "r+b");
                                     if (file == nullptr) return false;
                                     put_back = {file, old.data(), old.size(), old.size()};
                                     PublishPutBack(&put_back);
                                     return std::fputs("new", file) >= 0 &&
                                            std::fflush(file) == 0 &&
                                            ReadFileBytes(dir + "/sig")[0] == 'n';
                                   }))
        << "signal " << signal_number;
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), old) << "signal " << signal_number;
  }
}

// A file the run made through a link to nothing goes with the run.
TEST(EndingSignalsTest, AnEndingSignalRemovesAFileMadeThroughALink) {
  const std::string dir = MakeTempDirectory();
  std::filesystem::create_symlink("made", dir + "/link");
  EXPECT_TRUE(EndedBySignalAfter(SIGTERM, [&] {
    static TargetFile target;
    return target.Open(dir + "/link", false) == TargetFile::Found::kAbsent &&
           target.MakeThroughLink() == TargetFile::Made::kMade &&
           std::filesystem::exists(dir + "/made");
  }));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"link"});
}

// Another run that replaced the file made there meanwhile (its own run
// done, its signature in place) keeps what it wrote.
TEST(EndingSignalsTest, AnEndingSignalKeepsWhatAnotherRunPutThroughTheLink) {
  const std::string dir = MakeTempDirectory();
  std::filesystem::create_symlink("made", dir + "/link");
  EXPECT_TRUE(EndedBySignalAfter(SIGTERM, [&] {
    static TargetFile target;
    if (target.Open(dir + "/link", false) != TargetFile::Found::kAbsent ||
        target.MakeThroughLink() != TargetFile::Made::kMade) {
      return false;
    }
    WriteFileBytes(dir + "/theirs", "theirs");
    return std::rename((dir + "/theirs").c_str(), (dir + "/made").c_str()) == 0;
  }));
  EXPECT_EQ(ReadFileBytes(dir + "/made"), "theirs");
}

}  // namespace
}  // namespace tevra
