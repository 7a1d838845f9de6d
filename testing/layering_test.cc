// Keeps the room table of DEVELOPING.md true: every include of one room's
// file in another's goes down the table, as the table allows it, and every
// allowance the table makes is one the code uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

// The backquoted paths of a cell: "`system/`, `text/` (...)" gives both.
std::vector<std::string> Names(const std::string& cell) {
  std::vector<std::string> names;
  for (std::size_t open = cell.find('`'); open != std::string::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    const std::string name = cell.substr(open + 1, close - open - 1);
    if (name.find('/') != std::string::npos) names.push_back(name);
    open = cell.find('`', close + 1);
  }
  return names;
}

// The cells of a table's line, "| a | b |" giving " a " and " b ".
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  for (std::size_t bar = line.find('|'); bar != std::string::npos;) {
    const std::size_t next = line.find('|', bar + 1);
    if (next == std::string::npos) break;
    cells.push_back(line.substr(bar + 1, next - bar - 1));
    bar = next;
  }
  return cells;
}

// The rows of the table under "## The rooms", top to bottom: the lines of
// four cells whose first names a folder.
std::vector<Room> ReadRoomTable(const std::string& document) {
  std::vector<Room> rooms;
  std::istringstream lines(document.substr(document.find("## The rooms")));
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() != 4) continue;
    const std::vector<std::string> folder = Names(cells[0]);
    if (folder.size() != 1 || folder[0].back() != '/') continue;
    Room room;
    room.name = folder[0].substr(0, folder[0].size() - 1);
    room.rank = rooms.size();
    room.code = Names(cells[2]);
    room.tests = Names(cells[3]);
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
  constexpr std::string_view kInclude = "#include \"";
  std::vector<std::pair<std::string, int>> includes;
  std::istringstream lines(ReadText(path));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, kInclude.size(), kInclude) != 0) continue;
    const std::size_t name = start + kInclude.size();
    const std::size_t end = line.find('"', name);
    if (end != std::string::npos) includes.emplace_back(line.substr(name, end - name), number);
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

// What the includes of every source file show against the table: the
// includes it does not allow, and the allowances they use ("app code
// system/", "text tests system/processor.h").
struct Survey {
  std::vector<std::string> refused;
  std::set<std::string> used;
};

// Notes where the include of included at line of file, in the folder
// name, stands against the table.
void Judge(const std::map<std::string, const Room*>& rooms, const std::string& name,
           const std::string& file, const std::pair<std::string, int>& include, Survey* survey) {
  const auto& [included, line] = include;
  const std::string target = included.substr(0, included.find('/'));
  if (included.find('/') == std::string::npos || !fs::exists(kSourceDir / target)) return;
  const std::string at = name + "/" + file + ":" + std::to_string(line) + " " + included;
  const bool test_side = IsTestSide(file);
  const auto row_in = rooms.find(name);
  const Room* row = row_in == rooms.end() ? nullptr : row_in->second;
  if (row == nullptr || rooms.count(target) == 0) {
    survey->refused.push_back(at + ": outside the rooms");
    return;
  }
  if (!test_side && IsTestSide(included)) survey->refused.push_back(at + ": test support");
  if (target == name) return;
  if (const std::string* entry = Allowing(row->code, included)) {
    if (!test_side) survey->used.insert(name + " code " + *entry);
    return;
  }
  const std::string* entry = test_side ? Allowing(row->tests, included) : nullptr;
  if (entry == nullptr) {
    survey->refused.push_back(at);
    return;
  }
  survey->used.insert(name + " tests " + *entry);
}

Survey SurveyIncludes(const std::map<std::string, const Room*>& rooms) {
  Survey survey;
  for (const fs::directory_entry& folder : fs::directory_iterator(kSourceDir)) {
    const std::string name = folder.path().filename().string();
    if (!folder.is_directory() || name.empty() || name[0] == '.' || name == "build") continue;
    for (const std::string& file : SourcesIn(folder.path())) {
      for (const auto& include : Includes(folder.path() / file)) {
        Judge(rooms, name, file, include, &survey);
      }
    }
  }
  return survey;
}

class LayeringTest : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path path = kSourceDir / "DEVELOPING.md";
    const std::string document = ReadText(path);
    ASSERT_NE(document.find("## The rooms"), std::string::npos) << "no room table in " << path;
    rooms_ = ReadRoomTable(document);
    ASSERT_GE(rooms_.size(), 7u) << "the room table can't be read";
    for (const Room& room : rooms_) by_name_[room.name] = &room;
  }

  std::vector<Room> rooms_;
  std::map<std::string, const Room*> by_name_;
};

TEST_F(LayeringTest, TheTableOnlyPointsDownToWhatExists) {
  for (const Room& room : rooms_) {
    for (const auto* column : {&room.code, &room.tests}) {
      for (const std::string& entry : *column) {
        const auto target = by_name_.find(entry.substr(0, entry.find('/')));
        EXPECT_TRUE(target != by_name_.end() && target->second->rank > room.rank)
            << room.name << "/ may include " << entry << ", which is not below it";
        if (entry.back() != '/') {
          EXPECT_TRUE(fs::exists(kSourceDir / entry)) << room.name << "/ names " << entry;
        }
      }
    }
  }
}

TEST_F(LayeringTest, EveryIncludeIsOneTheTableAllows) {
  EXPECT_EQ(SurveyIncludes(by_name_).refused, std::vector<std::string>());
}

TEST_F(LayeringTest, EveryAllowanceIsOneTheCodeUses) {
  const std::set<std::string> used = SurveyIncludes(by_name_).used;
  std::vector<std::string> unused;
  for (const Room& room : rooms_) {
    for (const std::string& entry : room.code) {
      if (used.count(room.name + " code " + entry) == 0) unused.push_back(room.name + ": " + entry);
    }
    for (const std::string& entry : room.tests) {
      if (used.count(room.name + " tests " + entry) == 0) {
        unused.push_back(room.name + " tests: " + entry);
      }
    }
  }
  EXPECT_EQ(unused, std::vector<std::string>());
}

}  // namespace
}  // namespace tevra
