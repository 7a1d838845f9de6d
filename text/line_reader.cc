#include "text/line_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tevra {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

void Exhaust(LineReader* reader) {
  if (reader->file != nullptr) {
    std::fclose(reader->file);
    reader->file = nullptr;
  }
  reader->exhausted = true;
}

// Brings in the next block. The end mark is looked for once per block, so
// that the line and word scanners need not test for it.
bool Fill(LineReader* reader) {
  reader->pos = 0;
  reader->end = 0;
  if (reader->exhausted || reader->file == nullptr) {
    Exhaust(reader);
    return false;
  }
  std::size_t want = static_cast<std::size_t>(
      std::min<std::uint64_t>(reader->block.size(), reader->budget));
  std::size_t got =
      want == 0 ? 0 : std::fread(reader->block.data(), 1, want, reader->file);
  if (got == 0) {
    Exhaust(reader);
    return false;
  }
  reader->budget -= got;
  reader->data = reader->block.data();
  reader->end = got;
  if (const void* mark = std::memchr(reader->data, kEndMark, got)) {
    reader->end = static_cast<std::size_t>(static_cast<const char*>(mark) - reader->data);
    Exhaust(reader);
  }
  return reader->end > 0;
}

bool Ensure(LineReader* reader) { return reader->pos < reader->end || Fill(reader); }

void Reset(LineReader* reader) {
  Exhaust(reader);
  reader->data = nullptr;
  reader->pos = 0;
  reader->end = 0;
  reader->budget = std::numeric_limits<std::uint64_t>::max();
  reader->exhausted = false;
}

}  // namespace

LineReader::~LineReader() { Exhaust(this); }

OpenStatus OpenLineReader(const std::string& path, LineReader* reader) {
  Reset(reader);
  reader->exhausted = true;
  if (path.empty()) return OpenStatus::kMissing;
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return OpenStatus::kMissing;
  if (error || std::filesystem::is_directory(status)) return OpenStatus::kUnreadable;
  reader->file = std::fopen(path.c_str(), "rb");
  if (reader->file == nullptr) return OpenStatus::kUnreadable;
  // The reader does its own buffering; a second buffer would only copy.
  std::setvbuf(reader->file, nullptr, _IONBF, 0);
  reader->block.resize(kBlockSize);
  reader->exhausted = false;
  return OpenStatus::kOpened;
}

OpenStatus OpenLineReaderAsIs(const std::string& path, LineReader* reader) {
  OpenStatus status = OpenLineReader(path, reader);
  if (status != OpenStatus::kOpened) return status;
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) reader->budget = size;
  }
  return status;
}

void OpenLineReaderOnText(std::string_view text, LineReader* reader) {
  Reset(reader);
  reader->data = text.data();
  const void* mark = std::memchr(text.data(), kEndMark, text.size());
  reader->end = mark == nullptr
                    ? text.size()
                    : static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
  reader->exhausted = true;
}

bool AtEnd(LineReader* reader) { return !Ensure(reader); }

void ReadLine(LineReader* reader, std::string* line) {
  line->clear();
  while (Ensure(reader)) {
    const char* start = reader->data + reader->pos;
    std::size_t avail = reader->end - reader->pos;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', avail));
    std::size_t length = cr == nullptr ? avail : static_cast<std::size_t>(cr - start);
    line->append(start, std::min(length, kMaxLineLength - line->size()));
    if (cr == nullptr) {
      reader->pos = reader->end;
      continue;
    }
    reader->pos += length + 1;
    if (Ensure(reader) && reader->data[reader->pos] == '\n') ++reader->pos;
    return;
  }
}

namespace {

void SkipRestOfLine(LineReader* reader) {
  while (Ensure(reader)) {
    const char* start = reader->data + reader->pos;
    const void* cr = std::memchr(start, '\r', reader->end - reader->pos);
    if (cr == nullptr) {
      reader->pos = reader->end;
      continue;
    }
    reader->pos += static_cast<std::size_t>(static_cast<const char*>(cr) - start) + 1;
    if (Ensure(reader) && reader->data[reader->pos] == '\n') ++reader->pos;
    return;
  }
}

// A line starts after a CR, or after the LF that directly follows a CR.
bool FollowsLineEnd(char before, char before_that) {
  return before == '\r' || (before == '\n' && before_that == '\r');
}

}  // namespace

bool SkipPastLineStartingWith(LineReader* reader, char c) {
  // The two bytes before the scan's start. The reader is at a line start,
  // which a CR LF before it says, and an LF it starts with is a character.
  char before = '\n';
  char before_that = '\r';
  while (Ensure(reader)) {
    const char* data = reader->data;
    const std::size_t from = reader->pos;
    const std::size_t end = reader->end;
    for (const char* hit = static_cast<const char*>(std::memchr(data + from, c, end - from));
         hit != nullptr;
         hit = static_cast<const char*>(
             std::memchr(hit + 1, c, end - static_cast<std::size_t>(hit + 1 - data)))) {
      const std::size_t i = static_cast<std::size_t>(hit - data);
      const char b1 = i >= from + 1 ? data[i - 1] : before;
      const char b2 = i >= from + 2 ? data[i - 2] : i == from + 1 ? before : before_that;
      if (FollowsLineEnd(b1, b2)) {
        reader->pos = i + 1;
        SkipRestOfLine(reader);
        return true;
      }
    }
    before_that = end - from >= 2 ? data[end - 2] : before;
    before = data[end - 1];
    reader->pos = end;
  }
  return false;
}

bool ReadWord(LineReader* reader, std::string* word, bool* cut) {
  word->clear();
  *cut = false;
  for (;;) {
    if (!Ensure(reader)) return false;
    while (reader->pos < reader->end && IsSpaceOrControl(reader->data[reader->pos])) {
      ++reader->pos;
    }
    if (reader->pos < reader->end) break;
  }
  while (Ensure(reader)) {
    std::size_t stop = reader->pos;
    while (stop < reader->end && !IsSpaceOrControl(reader->data[stop])) ++stop;
    std::size_t length = stop - reader->pos;
    std::size_t room = kMaxLineLength - word->size();
    if (length > room) *cut = true;
    word->append(reader->data + reader->pos, std::min(length, room));
    reader->pos = stop;
    if (stop < reader->end) break;
  }
  return true;
}

std::string_view ReadBlock(LineReader* reader) {
  if (!Ensure(reader)) return {};
  std::string_view bytes(reader->data + reader->pos, reader->end - reader->pos);
  reader->pos = reader->end;
  return bytes;
}

}  // namespace tevra
