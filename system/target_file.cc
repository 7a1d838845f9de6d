/*
 * Keeps the state of one opened name and leaves the system's work to the Native methods. Steps on
 * an opened name check found_ or made_ first, so a Native method runs in the state it expects and
 * a call out of turn gets an empty or misuse answer. Open closes whatever was held, and Close has
 * a file made through a link removed unless it was kept or given away.
 */
#include "system/target_file.h"

#include <cstdio>

namespace tevra {

TargetFile::~TargetFile() { Close(); }

TargetFile::Found TargetFile::Open(const std::string& path, bool wait) {
  Close();
  path_ = path;
  error_ = {};
  // Refused before the system is asked, so error_ keeps code 0.
  if (!IsUsablePath(path_)) return found_ = Found::kRefused;
  found_ = OpenNative(wait);
  // OpenNative leaves the reason as the system's last error; nothing may run in between that could
  // change it.
  if (found_ == Found::kRefused) error_ = LastSystemError();
  return found_;
}

bool TargetFile::place_open() const {
  if (found_ != Found::kAbsent && found_ != Found::kExisting) return false;
  const Place& where = place();
  return (where.directory != -1 || !where.folder.empty()) && !where.names_fixed;
}

OldFacts TargetFile::old_facts() const {
  return found_ == Found::kExisting ? OldFactsNative() : OldFacts{};
}

int TargetFile::OwnDescriptor() const {
  return found_ == Found::kExisting ? OwnDescriptorNative() : -1;
}

File TargetFile::OpenOwnDescriptor() const {
  const int descriptor = OwnDescriptor();
  return descriptor == -1 ? File() : OpenCopyNative(descriptor);
}

TargetFile::Made TargetFile::MakeThroughLink() {
  if (found_ != Found::kAbsent || !through_link_) return Made::kMisused;
  const Made made = MakeThroughLinkNative();
  if (made == Made::kMade) found_ = Found::kExisting;
  return made;
}

void TargetFile::KeepMade() {
  if (made_) KeepMadeNative();
  made_ = false;
}

// Only an empty file is removed: the run puts its content there by a new
// file that takes the name, never into the file made.
void TargetFile::RemoveMade() {
  if (!made_) return;
  // This clears made_ and withdraws the removal at a signal, so a second call stops at the check
  // above.
  KeepMade();
  RemoveMadeNative();
}

std::optional<TargetFile::Start> TargetFile::ReadStart(std::uint64_t limit) const {
  if (found_ != Found::kExisting || !regular_) return std::nullopt;
  return ReadStartNative(limit);
}

// A file made through a link and given to be written holds the run's
// content from then on: it is kept.
std::optional<File> TargetFile::TakeForWriting() {
  if (found_ != Found::kExisting) return std::nullopt;
  std::optional<File> taken = TakeForWritingNative();
  // On a null stream made_ stays set, so Close still tries to remove the empty file.
  if (taken && taken->get() != nullptr) {
    std::setvbuf(taken->get(), nullptr, _IONBF, 0);
    KeepMade();
  }
  return taken;
}

bool TargetFile::LeadsThereStill() {
  return found_ == Found::kExisting && !made_ && LeadsThereStillNative();
}

void TargetFile::TakeFacts(const FileIdentity& identity, bool regular, std::uint64_t links,
                           bool owned, std::uint64_t size) {
  identity_ = identity;
  regular_ = regular;
  links_ = links;
  owned_ = owned;
  size_ = regular ? size : 0;
}

void TargetFile::Close() {
  // Must come before CloseNative and the resets: the removal needs the place's directory
  // descriptor and identity_.
  RemoveMade();
  CloseNative();
  found_ = Found::kClosed;
  error_ = {};
  identity_ = {};
  regular_ = owned_ = marked_ = through_link_ = made_ = false;
  links_ = size_ = 0;
}

}  // namespace tevra
