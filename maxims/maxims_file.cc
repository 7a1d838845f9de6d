#include "maxims/maxims_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "system/processor.h"
#include "text/encoding.h"

namespace tevra {
namespace {

bool IsSeparator(const std::string& line) { return !line.empty() && line[0] == '@'; }

}  // namespace

OpenStatus MaximsFile::Open(const std::string& path) {
  path_ = path;
  const OpenStatus status = OpenForReading(path, &file_, &facts_);
  if (status != OpenStatus::kOpened) return status;
  if (facts_.size > block_size_) return status;
  // Small enough for one block: read once, and both passes go over memory.
  // A file that shrank meanwhile gives what it has.
  text_ = AlignedBuffer(static_cast<std::size_t>(facts_.size));
  const ReadResult read = ReadFully(file_.get(), 0, text_.data(), text_.size());
  text_size_ = read.bytes;
  read_failure_ = read.error;
  in_memory_ = true;
  file_.Close();
  return status;
}

LineReader MaximsFile::ReadFrom(const LineMark& mark) {
  LineReader reader;
  // Only the file's start is marked at offset 0: the text starts after a
  // byte-order mark there.
  const std::uint64_t offset = mark.offset == 0 ? text_start_ : mark.offset;
  // In memory the count passes one block, so its only mark is the start.
  if (in_memory_) {
    reader = LineReader(std::string_view(text_.data() + offset, text_size_ - offset));
  } else if (file_.get() != nullptr) {
    reader = LineReader(file_.get(), facts_.size, block_size_, offset);
    reader.ResumeAfter(mark);
  }
  reader.UseAvx2(facts_.size >= kVectorsFrom && HasAvx2());
  return reader;
}

MaximsCount MaximsFile::CountMaxims() {
  MaximsCount count;
  // The first bytes tell of a byte-order mark and of UTF-16.
  char start[4] = {};
  std::size_t got = std::min(text_size_, sizeof start);
  std::optional<Cause> failure;
  if (read_failure_) failure = FailedCall(path_, "can't be read", *read_failure_);
  if (in_memory_) {
    std::memcpy(start, text_.data(), got);
  } else if (file_.get() != nullptr) {
    const ReadResult read = ReadFully(file_.get(), 0, start, sizeof start);
    if (read.error) failure = FailedCall(path_, "can't be read", *read.error);
    got = read.bytes;
  }
  const std::string_view first(start, failure ? 0 : got);
  // Editors that save "UTF-8 with BOM" (Notepad offers it) put these bytes
  // before the first line, which would otherwise keep an "@" there from
  // starting a maxim.
  if (first.substr(0, kByteOrderMark.size()) == kByteOrderMark) text_start_ = kByteOrderMark.size();
  if (!failure) {
    LineReader reader = ReadFrom(LineMark());
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    count.MaximCount =
        static_cast<std::int32_t>(reader.SkipPastLinesStartingWith('@', kMost, &marks_));
    failure = reader.ReadFailure(path_);
  }
  if (failure) {
    count.causes.push_back(*failure);
  } else if (count.MaximCount <= 1 && LooksLikeUtf16(first)) {
    // In UTF-16 text an "@" starts a line hardly anywhere but at its very
    // start: a file of more maxims is 8-bit text that starts with such bytes.
    count.causes.push_back(
        {path_, "looks like UTF-16 text, which holds no maxim here: save it as ANSI or UTF-8"});
  } else if (count.MaximCount == 0) {
    count.causes.push_back({path_, "holds no maxim: no line starts with \"@\""});
  }
  return count;
}

LineReader MaximsFile::ReadFromMaxim(MaximIndex k) {
  const LineMark mark = marks_.LastBefore(k);
  LineReader reader = ReadFrom(mark);
  // Separators before the mark are already passed: for k = 250 and 200 passed, 50 remain.
  reader.SkipPastLinesStartingWith('@', k - mark.passed);
  return reader;
}

void CopyMaxim(LineReader* reader, TextSink* out) {
  std::string line;
  while (!reader->AtEnd()) {
    reader->ReadLine(&line);
    if (IsSeparator(line)) return;
    // An empty last line is not written; empty lines within a maxim are.
    if (reader->AtEnd() && line.empty()) return;
    out->WriteLine(line);
  }
}

}  // namespace tevra
