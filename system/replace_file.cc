#include "system/replace_file.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace tevra {

// The suffix differs for runs started together (their clocks differ, and
// their stacks, which the system places at random); a name taken all the
// same is found by the exclusive create, and another is tried.
std::string ReplacementFile::TemporaryName(const std::string& directory, const std::string& name) {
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
  return directory + "." + name + ".tevra-" + suffix;
}

bool ReplacementFile::Commit() {
  if (file_.get() == nullptr) return false;
  const bool complete = file_.Close() && RenameOver(temporary_, target_);
  if (!complete) Remove(temporary_);
  NothingToRemove();
  temporary_.clear();
  return complete;
}

void ReplacementFile::Abandon() {
  if (temporary_.empty()) return;
  file_.Close();
  Remove(temporary_);
  NothingToRemove();
  temporary_.clear();
}

}  // namespace tevra
