#ifndef TEVRA_APP_END_TO_END_TEST_UTIL_H_
#define TEVRA_APP_END_TO_END_TEST_UTIL_H_

// The fixture of the end-to-end tests, which run the built program for real:
// a copy of it in a temporary directory with its own tevra.cfg beside it,
// started from another directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/messages.h"
#include "testing/files.h"
#include "testing/run_program.h"

namespace tevra {

inline const std::string kBannerLine = std::string(kBanner) + "\r\n";
inline const std::string kOneMaxim = CrLfLines({"@", "Chi va piano va sano."});

class EndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    root_ = MakeTempDirectory();
    bin_ = root_ + "/bin";
    work_ = root_ + "/work";
    fs::create_directory(bin_);
    fs::create_directory(work_);
    // The built program's own name, with the system's suffix for programs.
    exe_name_ = fs::path(TEVRA_EXECUTABLE).filename().string();
    exe_ = bin_ + "/" + exe_name_;
    fs::copy_file(TEVRA_EXECUTABLE, exe_);
    // A tevra.cfg in the working directory must never be read.
    WriteFileBytes(work_ + "/tevra.cfg", CrLfLines({"", "decoy", "decoy", "1", "", ""}));
  }

  void Configure(const std::vector<std::string>& settings) {
    WriteFileBytes(bin_ + "/tevra.cfg", CrLfLines(settings));
  }

  // The usual settings: maxims in the root, output and log there too.
  void ConfigureOutput(const std::string& output, const std::string& log_switch = "1") {
    Configure({root_ + "/", root_ + "/maxims", output, log_switch, "", ""});
  }

  ProgramResult RunTevra(const ProgramOptions& options = {}) {
    return RunProgram({exe_}, work_, options);
  }

  std::string Read(const std::string& name) { return ReadFileBytes(root_ + "/" + name); }

  // Every file below the root, by its name relative to the root, with its
  // bytes ("<dir>" for a directory, a digest for a large file).
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string name = it->path().lexically_relative(root_).generic_string();
      std::string bytes = it->is_directory() ? "<dir>" : ReadFileBytes(it->path().string());
      if (bytes.size() > 4096) {
        bytes = "<" + std::to_string(bytes.size()) + " bytes, digest " +
                std::to_string(std::hash<std::string>()(bytes)) + ">";
      }
      files[name] = bytes;
    }
    return files;
  }

  std::string root_, bin_, work_, exe_name_, exe_;
};

}  // namespace tevra

#endif  // TEVRA_APP_END_TO_END_TEST_UTIL_H_
