// Keeps the room table of DEVELOPING.md true: every include of one room's
// file in another's goes down the table, as the table allows it, and every
// allowance the table makes is one the code uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tevra {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TEVRA_SOURCE_DIR;

// One row of the table: what the room's own code may include, and what its
// tests, fuzz targets and test support may include besides. An entry is a
// room ("system/") or one file of it ("maxims/frame.h").
struct Room {
  std::string name;  // "app"
  std::size_t rank = 0;
  std::vector<std::string> code;
  std::vector<std::string> tests;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The backquoted names of a cell: "`system/`, `text/`" gives both.
std::vector<std::string> Names(const std::string& cell) {
  static const std::regex kName("`([a-z_]+/[a-z0-9_.]*)`");
  std::vector<std::string> names;
  for (std::sregex_iterator it(cell.begin(), cell.end(), kName), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// The rows of the table under "## The rooms", top to bottom.
std::vector<Room> ReadRoomTable(const std::string& document) {
  static const std::regex kRow(R"(^\| `([a-z_]+)/` \|[^|]*\|([^|]*)\|([^|]*)\|\s*$)");
  std::vector<Room> rooms;
  std::istringstream lines(document.substr(document.find("## The rooms")));
  for (std::string line; std::getline(lines, line);) {
    std::smatch row;
    if (!std::regex_match(line, row, kRow)) continue;
    Room room;
    room.name = row[1];
    room.rank = rooms.size();
    room.code = Names(row[2]);
    room.tests = Names(row[3]);
    rooms.push_back(room);
  }
  return rooms;
}

// Tests, fuzz targets and the test support that a room keeps beside its code.
bool IsTestSide(const std::string& file) {
  static const std::string kSuffixes[] = {"_test.cc", "_fuzz.cc", "_test_util.h", "_test_util.cc"};
  return std::any_of(std::begin(kSuffixes), std::end(kSuffixes), [&](const std::string& end) {
    return file.size() > end.size() && file.compare(file.size() - end.size(), end.size(), end) == 0;
  });
}

// The quoted includes of a source file, each with its line.
std::vector<std::pair<std::string, int>> Includes(const fs::path& path) {
  static const std::regex kInclude(R"(^\s*#\s*include\s+"([^"]+)\")");
  std::vector<std::pair<std::string, int>> includes;
  std::istringstream lines(ReadText(path));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::smatch include;
    if (std::regex_search(line, include, kInclude)) includes.emplace_back(include[1], number);
  }
  return includes;
}

// The entry of allowed that lets a file include included, or null.
const std::string* Allowing(const std::vector<std::string>& allowed, const std::string& included) {
  const std::string room = included.substr(0, included.find('/') + 1);
  for (const std::string& entry : allowed) {
    if (entry == room || entry == included) return &entry;
  }
  return nullptr;
}

// The source files of a folder of the root, by name.
std::vector<std::string> SourcesIn(const fs::path& folder) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".h" || extension == ".cc")) {
      files.push_back(entry.path().filename().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(LayeringTest, EveryIncludeGoesDownTheRoomTableAsItSays) {
  const std::string document = ReadText(kSourceDir / "DEVELOPING.md");
  ASSERT_NE(document.find("## The rooms"), std::string::npos)
      << "no room table in " << (kSourceDir / "DEVELOPING.md").string();
  const std::vector<Room> rooms = ReadRoomTable(document);
  ASSERT_GE(rooms.size(), 7u) << "the room table can't be read";
  std::map<std::string, const Room*> by_name;
  for (const Room& room : rooms) by_name[room.name] = &room;

  // The table itself: every allowance names a room further down.
  for (const Room& room : rooms) {
    for (const auto* column : {&room.code, &room.tests}) {
      for (const std::string& entry : *column) {
        const std::string target = entry.substr(0, entry.find('/'));
        const auto it = by_name.find(target);
        EXPECT_TRUE(it != by_name.end() && it->second->rank > room.rank)
            << room.name << "/ may include " << entry << ", which is not below it";
        if (entry.back() != '/') {
          EXPECT_TRUE(fs::exists(kSourceDir / entry)) << room.name << "/ names " << entry;
        }
      }
    }
  }

  // The code: each include as its room's row allows, and each allowance used.
  std::set<std::string> used;  // "app code system/", "text tests system/processor.h"
  for (const fs::directory_entry& folder : fs::directory_iterator(kSourceDir)) {
    const std::string name = folder.path().filename().string();
    if (!folder.is_directory() || name.empty() || name[0] == '.' || name == "build") continue;
    const auto row = by_name.find(name);
    for (const std::string& file : SourcesIn(folder.path())) {
      const std::string where = name + "/" + file;
      const bool test_side = IsTestSide(file);
      for (const auto& [included, line] : Includes(folder.path() / file)) {
        const std::string at = where + ":" + std::to_string(line) + " includes " + included;
        const std::string target = included.substr(0, included.find('/'));
        if (included.find('/') == std::string::npos || !fs::exists(kSourceDir / target)) continue;
        ASSERT_TRUE(row != by_name.end()) << at << ", but " << name << "/ is no room";
        ASSERT_TRUE(by_name.count(target) == 1) << at << ", but " << target << "/ is no room";
        EXPECT_TRUE(test_side || !IsTestSide(included)) << at << ": test support in the program";
        if (target == name) continue;
        const Room& room = *row->second;
        if (const std::string* entry = Allowing(room.code, included)) {
          if (!test_side) used.insert(name + " code " + *entry);
          continue;
        }
        const std::string* entry = test_side ? Allowing(room.tests, included) : nullptr;
        EXPECT_TRUE(entry != nullptr) << at << ", which the room table does not allow";
        if (entry != nullptr) used.insert(name + " tests " + *entry);
      }
    }
  }
  for (const Room& room : rooms) {
    for (const std::string& entry : room.code) {
      EXPECT_EQ(used.count(room.name + " code " + entry), 1u)
          << "the table lets " << room.name << "/ include " << entry
          << ", which its code never does";
    }
    for (const std::string& entry : room.tests) {
      EXPECT_EQ(used.count(room.name + " tests " + entry), 1u)
          << "the table lets " << room.name << "/'s tests include " << entry
          << ", which they never do";
    }
  }
}

}  // namespace
}  // namespace tevra
