#ifndef TEVRA_OUTPUT_OUTPUT_FILE_TEST_UTIL_H_
#define TEVRA_OUTPUT_OUTPUT_FILE_TEST_UTIL_H_

// Fixtures of the write path's tests: new files named or not, and the crash
// fake, whose few system calls each system's test file defines, with the
// check of a run under it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/output_file.h"
#include "system/fault_injection.h"
#include "system/file_identity.h"
#include "system/new_file.h"
#include "testing/files.h"

namespace tevra {

/// Makes new files named from the start, or not, for as long as it lives.
class NamedNewFiles {
 public:
  explicit NamedNewFiles(bool named) { NewFile::AllowUnnamedFiles(!named); }
  NamedNewFiles(const NamedNewFiles&) = delete;
  NamedNewFiles& operator=(const NamedNewFiles&) = delete;
  ~NamedNewFiles() { NewFile::AllowUnnamedFiles(true); }
};

/// What one flush was of: a directory, whose names it made durable, or a
/// file, whose content it made durable (nothing for anything else).
struct FlushSubject {
  FileIdentity identity;
  bool directory = false;
  std::optional<std::string> content;
};

/// The identity of the directory at path; nothing where it can't be read.
std::optional<FileIdentity> DirectoryIdentity(const std::string& path);

/// The identity of the regular file at path; nothing where path names no
/// regular file or can't be read.
std::optional<FileIdentity> RegularFileIdentity(const std::filesystem::path& path);

/// What the handle or descriptor the fault seam reports flushed is of,
/// read without moving its position; nothing where it can't be told.
std::optional<FlushSubject> SubjectOfFlush(std::intptr_t subject);

/// One directory as a power cut would leave it: its names as its last flush
/// left them (names made or changed since are undone), and each file's data
/// as its last flush left it (data written since is dropped; a file never
/// flushed is empty). At the start everything there is on the disk.
class CrashFake {
 public:
  explicit CrashFake(std::string dir) : dir_(std::move(dir)) {
    names_ = Names();
    for (const auto& [name, identity] : names_)
      data_[Key(identity)] = ReadFileBytes(dir_ + "/" + name);
    directory_ = *DirectoryIdentity(dir_);
    the_fake = this;
    ObserveFlushes(Observe);
  }
  CrashFake(const CrashFake&) = delete;
  CrashFake& operator=(const CrashFake&) = delete;
  ~CrashFake() {
    ObserveFlushes(nullptr);
    the_fake = nullptr;
  }

  /// What the name would hold after a power cut now; nothing where it would
  /// name no file.
  std::optional<std::string> After(const std::string& name) const {
    const auto named = names_.find(name);
    if (named == names_.end()) return std::nullopt;
    const auto kept = data_.find(Key(named->second));
    return kept == data_.end() ? std::string() : kept->second;
  }

  /// What the name would hold after a power cut at each point of the run so
  /// far: at its start, and after each flush (nothing else changes it).
  const std::vector<std::optional<std::string>>& seen() const { return seen_; }

  /// Starts seen() anew for name, with what it would hold now.
  void Watch(const std::string& name) {
    watched_ = name;
    seen_ = {After(name)};
  }

 private:
  using IdentityKey = std::pair<std::uint64_t, std::uint64_t>;
  static IdentityKey Key(const FileIdentity& identity) { return {identity.volume, identity.index}; }

  std::map<std::string, FileIdentity> Names() const {
    std::map<std::string, FileIdentity> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::optional<FileIdentity> identity = RegularFileIdentity(entry.path());
      if (identity) names[entry.path().filename().string()] = *identity;
    }
    return names;
  }

  static void Observe(std::intptr_t subject) {
    CrashFake& fake = *the_fake;
    std::optional<FlushSubject> flushed = SubjectOfFlush(subject);
    if (!flushed) return;
    if (flushed->directory) {
      if (flushed->identity == fake.directory_) fake.names_ = fake.Names();
    } else if (flushed->content) {
      fake.data_[Key(flushed->identity)] = std::move(*flushed->content);
    }
    if (!fake.watched_.empty()) fake.seen_.push_back(fake.After(fake.watched_));
  }

  static inline CrashFake* the_fake = nullptr;
  std::string dir_;
  FileIdentity directory_;
  std::map<std::string, FileIdentity> names_;
  std::map<IdentityKey, std::string> data_;
  std::string watched_;
  std::vector<std::optional<std::string>> seen_;
};

/// Writes a new signature over dir/sig, which holds old (null: no file
/// there) and, with second_link, a second name dir/twin, and expects a
/// power cut at every point of the run to leave the old or the new one,
/// whole, and after the run ended well, the new one.
inline void ExpectAPowerCutToLeaveTheOldOrTheNew(const char* old, bool second_link) {
  const std::string new_signature = "the new signature\r\n";
  const std::string dir = MakeTempDirectory();
  if (old != nullptr) WriteFileBytes(dir + "/sig", old);
  if (second_link) std::filesystem::create_hard_link(dir + "/sig", dir + "/twin");
  CrashFake fake(dir);
  fake.Watch("sig");
  OutputFile output;
  output.Open(dir + "/sig", {});
  ASSERT_TRUE(output.Create(dir + "/sig", {}));
  output.sink()->Write(new_signature);
  EXPECT_EQ(output.Close(), OutputFile::Closed::kWritten);
  const std::optional<std::string> kept =
      old == nullptr ? std::nullopt : std::optional<std::string>(old);
  for (const std::optional<std::string>& left : fake.seen()) {
    EXPECT_TRUE(left == kept || left == std::optional<std::string>(new_signature))
        << (left ? "\"" + *left + "\"" : "no file");
  }
  EXPECT_EQ(fake.seen().back(), std::optional<std::string>(new_signature));
}

}  // namespace tevra

#endif  // TEVRA_OUTPUT_OUTPUT_FILE_TEST_UTIL_H_
