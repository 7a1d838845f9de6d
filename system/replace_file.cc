#include "system/replace_file.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace tevra {

ReplacementFile::~ReplacementFile() {
  Abandon();
  CloseOpened();
}

// The suffix differs for runs started together (their clocks differ, and
// their stacks, which the system places at random); a name taken all the
// same is found by the exclusive create, and another is tried.
std::string ReplacementFile::RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t calls = 0;
  const int on_the_stack = 0;
  std::seed_seq seed{
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&on_the_stack)), ++calls};
  std::uint32_t bits = 0;
  seed.generate(&bits, &bits + 1);
  std::string suffix;
  for (int i = 0; i < 6; ++i, bits /= 36) suffix += kLetters[bits % 36];
  return suffix;
}

std::optional<FileIdentity> ReplacementFile::identity() const {
  if (opened_ != Opened::kExisting) return std::nullopt;
  return identity_;
}

// The stream gets a buffer of its own, which spares the system being asked
// what buffer would suit the file.
bool ReplacementFile::Start() {
  const bool started = StartFile();
  if (started) std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
  return started;
}

bool ReplacementFile::StartFile() {
  Abandon();
  switch (opened_) {
    case Opened::kRefused: return false;
    case Opened::kAbsent: return StartAbsent();
    case Opened::kExisting: break;
  }
  if (!replaceable_ || !FindTarget()) return StartInPlace();
  switch (MakeNewFile()) {
    case Made::kMade: break;
    case Made::kRefusedHere: return StartInPlace();
    case Made::kFailed: return false;
  }
  // What the new file can't carry of the old one, the old one keeps by being
  // written in place.
  if (CarryAttributes()) return true;
  file_.Close();
  Remove();
  return StartInPlace();
}

bool ReplacementFile::Commit() {
  if (file_.get() == nullptr) return false;
  const bool closed = file_.Close();
  bool complete = closed;
  if (replacing()) {
    complete = closed && TakesThePlace();
    if (!complete) Remove();
  }
  CloseOpened();
  return complete;
}

void ReplacementFile::Abandon() {
  file_.Close();
  if (replacing()) Remove();
}

}  // namespace tevra
