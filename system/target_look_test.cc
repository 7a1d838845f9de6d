#include "system/target_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "system/system_error.h"

namespace tevra {
namespace {

using Kind = NodeFacts::Kind;
using Found = TargetFile::Found;

// The system's code for a failure of kind.
int Code(ErrorKind kind) { return ErrorOfKind(kind).code; }

constexpr std::uint32_t kMe = 1000;
constexpr std::uint32_t kOther = 2000;

NodeFacts Node(std::uint64_t index, Kind kind = Kind::kRegular, std::uint32_t owner = kMe) {
  NodeFacts facts;
  facts.identity = {7, index};
  facts.kind = kind;
  facts.owner = owner;
  facts.mode = kind == Kind::kDirectory ? 0755 : 0644;
  facts.links = 1;
  facts.mount = 1;
  facts.fixed_told = true;
  return facts;
}

// The system as a few tables: directories by the part a name gives them,
// entries as "part:leaf", each descriptor by what it opened. Every call is
// logged, and what is open is counted, so that nothing is left open.
class FakeCalls final : public NameCalls {
 public:
  struct Answer {
    int error;         // 0: opened
    std::string node;  // what the descriptor then is
  };

  std::deque<Answer> to_write;                       // OpenToWrite's answers in turn (then none)
  std::vector<std::string> log;                      // the calls made
  std::map<std::string, NodeFacts> nodes;            // by part, "part:leaf" or a written node
  std::map<std::string, std::string> links;          // "part:leaf" to its text
  std::map<std::string, std::string> links_now;      // its text through its own descriptor
  std::map<std::string, std::string> contents;       // what reading a node gives
  std::map<std::string, DirectoryFacts> attributes;  // a directory's own, by part
  std::vector<std::string> unreadable;               // parts that open as a path only
  std::vector<std::string> process_files;            // parts on proc
  std::optional<char> setting = '1';
  bool reads_on = false;         // reads go on past the contents (proc)
  int interruptions = 0;         // reads a signal cuts off first
  std::string named;             // what FactsOfName's path leads to (empty: nothing)
  std::uint64_t name_mount = 1;  // the mount it reaches it through
  std::map<int, std::string> open;

  // A working directory ".", with "sub" in it, and a sticky one anyone may
  // write, "/tmp", of another user's.
  FakeCalls() {
    File(".", Node(1, Kind::kDirectory));
    NodeFacts shared = Node(2, Kind::kDirectory, 0);
    shared.mode = 01777;
    File("/tmp", shared);
    File("./sub", Node(3, Kind::kDirectory));
  }

  Opened OpenToWrite(const std::string& path, bool block, bool create) override {
    log.push_back(std::string("write ") + path + (block ? " block" : "") +
                  (create ? " create" : ""));
    if (to_write.empty()) return {-1, Code(ErrorKind::kMissing)};
    const Answer answer = to_write.front();
    to_write.pop_front();
    if (answer.error != 0) return {-1, answer.error};
    return Give(answer.node);
  }
  Opened OpenDirectory(int at, const std::string& part, bool path_only) override {
    log.push_back("dir " + part + (path_only ? " path" : ""));
    const std::string name = at == kWorkingDirectory || part[0] == '/' ? part
                             : part == "."                             ? open.at(at)
                                                                       : open.at(at) + "/" + part;
    if (nodes.count(name) == 0) return {-1, Code(ErrorKind::kMissing)};
    if (!path_only && Has(unreadable, name)) return {-1, Code(ErrorKind::kDenied)};
    return Give(name);
  }
  Opened OpenLink(int directory, const std::string& leaf) override {
    return Give(open.at(directory) + ":" + leaf);
  }
  Opened OpenToRead(int directory, const std::string& name) override {
    const std::string node = directory == -1 ? name : open.at(directory) + ":" + name;
    if (nodes.count(node) == 0) return {-1, Code(ErrorKind::kMissing)};
    return Give(node);
  }
  LinkText ReadLink(int directory, const std::string& leaf) override {
    const std::string node = leaf.empty() ? open.at(directory) : open.at(directory) + ":" + leaf;
    LinkText text;
    const auto now = links_now.find(node);
    if (leaf.empty() && now != links_now.end()) {
      text.text = now->second;
    } else if (links.count(node) != 0) {
      text.text = links.at(node);
    } else {
      text.error = Code(ErrorKind::kInvalid);
    }
    text.whole = text.text.size() < 4096;
    return text;
  }
  NodeFacts FactsOf(int fd) override {
    return Facts(open.count(fd) ? open.at(fd) : "#" + std::to_string(fd));
  }
  NodeFacts FactsAt(int directory, const std::string& leaf) override {
    log.push_back("at " + open.at(directory) + ":" + leaf);
    return Facts(open.at(directory) + ":" + leaf);
  }
  NodeFacts FactsOfName(const std::string& path) override {
    log.push_back("name " + path);
    NodeFacts facts = Facts(named);
    facts.mount = name_mount;
    return facts;
  }
  DirectoryFacts FactsOfDirectory(int directory) override {
    log.push_back("attributes " + open.at(directory));
    DirectoryFacts facts = attributes[open.at(directory)];
    facts.identity = nodes.at(open.at(directory)).identity;
    facts.mount = nodes.at(open.at(directory)).mount;
    return facts;
  }
  std::int64_t FileSystemOf(int directory) override {
    return Has(process_files, open.at(directory)) ? kProcessFiles : 0;
  }
  std::optional<char> FirstByteOf(const std::string&) override { return setting; }
  std::uint32_t EffectiveUser() override { return kMe; }
  int MakeBlocking(int) override {
    log.push_back("blocking");
    return 0;
  }
  ReadDone ReadAt(int fd, char* bytes, std::size_t size, std::uint64_t offset) override {
    if (interruptions > 0) {
      --interruptions;
      return {-1, Code(ErrorKind::kInterrupted)};
    }
    const std::string& content = contents[open.at(fd)];
    if (offset >= content.size()) return {reads_on ? 1 : 0, 0};
    // Short reads: at most 2 bytes at a time.
    const std::size_t got = std::min({size, content.size() - offset, std::size_t{2}});
    content.copy(bytes, got, offset);
    return {static_cast<std::int64_t>(got), 0};
  }
  int Remove(int directory, const std::string& leaf) override {
    log.push_back("remove " + open.at(directory) + ":" + leaf);
    nodes.erase(open.at(directory) + ":" + leaf);
    return 0;
  }
  void Close(int fd) override {
    ASSERT_EQ(open.erase(fd), 1u) << "closed what is not open: " << fd;
  }

  // A name in part: a file, or a link to text.
  void File(const std::string& node, NodeFacts facts) { nodes[node] = facts; }
  void Link(const std::string& node, const std::string& text, std::uint32_t owner = kMe) {
    links[node] = text;
    nodes[node] = Node(900 + links.size(), Kind::kLink, owner);
  }

 private:
  static bool Has(const std::vector<std::string>& parts, const std::string& part) {
    return std::find(parts.begin(), parts.end(), part) != parts.end();
  }
  NodeFacts Facts(const std::string& node) const {
    const auto found = nodes.find(node);
    if (found != nodes.end()) return found->second;
    NodeFacts facts;
    facts.error = Code(ErrorKind::kMissing);
    return facts;
  }
  Opened Give(const std::string& node) {
    open[next_] = node;
    return {next_++, 0};
  }
  int next_ = 10;
};

// The kernel's link rule: in a shared sticky directory only a link of the
// follower's or of the directory's owner's, unless the setting is off.
TEST(TargetLookTest, ALinkInASharedStickyDirectoryIsFollowedAsTheKernelDoes) {
  const struct {
    const char* what;
    std::uint32_t directory_mode;
    std::uint32_t directory_owner;
    std::uint32_t link_owner;
    std::optional<char> setting;
    bool follows;
  } cases[] = {
      {"another's link in /tmp", 01777, 0, kOther, '1', false},
      {"the setting unreadable", 01777, 0, kOther, std::nullopt, false},
      {"the setting off", 01777, 0, kOther, '0', true},
      {"my own link", 01777, 0, kMe, '1', true},
      {"the directory owner's", 01777, kOther, kOther, '1', true},
      {"not sticky", 0777, 0, kOther, '1', true},
      {"sticky, not shared", 01755, 0, kOther, '1', true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCalls calls;
    NodeFacts directory = Node(2, Kind::kDirectory, c.directory_owner);
    directory.mode = c.directory_mode;
    calls.File("/tmp", directory);
    calls.Link("/tmp:sig", "/home/sig", c.link_owner);
    calls.setting = c.setting;
    const int dir = calls.OpenDirectory(NameCalls::kWorkingDirectory, "/tmp", false).fd;
    const int link = calls.OpenLink(dir, "sig").fd;
    EXPECT_EQ(MayFollow(calls, dir, link), c.follows);
  }
}

// A FIFO with no reader: never waited for before the open the kernel checks
// as a maker's; whatever that refuses is refused at once.
TEST(TargetLookTest, AFifoIsWaitedForOnlyAfterTheMakersOpen) {
  const struct {
    const char* what;
    std::vector<FakeCalls::Answer> answers;
    bool wait;
    std::vector<std::string> calls;
    int error;  // 0: opened
  } cases[] = {
      {"a reader there", {{0, "f"}}, true, {"write p"}, 0},
      {"no reader, no wait",
       {{Code(ErrorKind::kNoReader), ""}},
       false,
       {"write p"},
       Code(ErrorKind::kNoReader)},
      {"no reader, then one",
       {{Code(ErrorKind::kNoReader), ""}, {Code(ErrorKind::kNoReader), ""}, {0, "f"}},
       true,
       {"write p", "write p create", "write p block"},
       0},
      {"a reader by the probe",
       {{Code(ErrorKind::kNoReader), ""}, {0, "f"}, {0, "f"}},
       true,
       {"write p", "write p create", "write p block"},
       0},
      {"another user's, refused",
       {{Code(ErrorKind::kNoReader), ""}, {Code(ErrorKind::kDenied), ""}},
       true,
       {"write p", "write p create"},
       Code(ErrorKind::kDenied)},
      {"refused at once",
       {{Code(ErrorKind::kDenied), ""}},
       true,
       {"write p"},
       Code(ErrorKind::kDenied)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCalls calls;
    calls.to_write.assign(c.answers.begin(), c.answers.end());
    const Opened opened = OpenToWrite(calls, "p", c.wait);
    EXPECT_EQ(calls.log, c.calls);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.fd != -1, c.error == 0);
    EXPECT_EQ(calls.open.size(), c.error == 0 ? 1u : 0u);
  }
}

// The place of a name, found one link at a time as the kernel follows
// them: what it is, and that nothing but its directory stays open.
TEST(TargetLookTest, ThePlaceIsFoundLinkByLink) {
  const struct {
    const char* what;
    void (*make)(FakeCalls* calls);
    std::string place;  // part:leaf; empty: not found
    int error;
    bool through_link;
    int descriptor;
  } cases[] = {
      {"a plain name", [](FakeCalls*) {}, ".:sig", 0, false, -1},
      {"links into another directory",
       [](FakeCalls* calls) {
         calls->Link(".:sig", "a");
         calls->Link(".:a", "sub/b");
       },
       "./sub:b", 0, true, -1},
      {"a link that changed as it was read is taken as read the second time",
       [](FakeCalls* calls) {
         calls->Link(".:sig", "first");
         calls->links_now[".:sig"] = "sub/second";
       },
       "./sub:second", 0, true, -1},
      {"a link too long to read",
       [](FakeCalls* calls) { calls->Link(".:sig", std::string(5000, 'x')); }, "",
       Code(ErrorKind::kNameTooLong), false, -1},
      {"as many links as the kernel follows",
       [](FakeCalls* calls) {
         calls->Link(".:sig", "l1");
         for (int i = 1; i < kMostLinks; ++i) {
           calls->Link(".:l" + std::to_string(i), "l" + std::to_string(i + 1));
         }
       },
       ".:l" + std::to_string(kMostLinks), 0, true, -1},
      {"one more",
       [](FakeCalls* calls) {
         calls->Link(".:sig", "l1");
         for (int i = 1; i <= kMostLinks; ++i) {
           calls->Link(".:l" + std::to_string(i), "l" + std::to_string(i + 1));
         }
       },
       "", Code(ErrorKind::kTooManyLinks), true, -1},
      {"a directory that can't be read is held as a path",
       [](FakeCalls* calls) { calls->unreadable.push_back("."); }, ".:sig", 0, false, -1},
      {"a descriptor link",
       [](FakeCalls* calls) {
         calls->Link(".:sig", "/proc/self/fd/3");
         calls->File("/proc/self/fd", Node(5, Kind::kDirectory));
         calls->process_files.push_back("/proc/self/fd");
         calls->Link("/proc/self/fd:3", "/tmp/diary");
       },
       "/tmp:diary", 0, true, 3},
      {"another user's link in a shared sticky directory",
       [](FakeCalls* calls) {
         calls->Link(".:sig", "/tmp/planted");
         calls->Link("/tmp:planted", "/home/else", kOther);
       },
       "", Code(ErrorKind::kDenied), true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCalls calls;
    c.make(&calls);
    const Located located = Locate(calls, "sig");
    if (c.place.empty()) {
      EXPECT_EQ(located.directory, -1);
      EXPECT_EQ(located.error, c.error);
      EXPECT_TRUE(calls.open.empty());
      continue;
    }
    ASSERT_NE(located.directory, -1);
    EXPECT_EQ(calls.open.at(located.directory) + ":" + located.leaf, c.place);
    EXPECT_EQ(located.identity, calls.nodes.at(calls.open.at(located.directory)).identity);
    EXPECT_EQ(located.through_link, c.through_link);
    EXPECT_EQ(located.descriptor, c.descriptor);
    EXPECT_EQ(calls.open.size(), 1u);
  }
}

// What each answer of the open means: nothing there is a place to make the
// file in; any other refusal is the system's; a file is the one opened, of
// another user's only where the kernel lets a maker open it, its place
// known only where the place still holds it.
TEST(TargetLookTest, WhatTheOpenSaidDecidesWhatTheNameIs) {
  const struct {
    const char* what;
    void (*make)(FakeCalls* calls);
    Found found;
    int error;
    bool place_known;
  } cases[] = {
      {"nothing there", [](FakeCalls*) {}, Found::kAbsent, 0, true},
      {"nothing there, nor its directory", [](FakeCalls* calls) { calls->nodes.erase("."); },
       Found::kRefused, Code(ErrorKind::kMissing), false},
      {"refused",
       [](FakeCalls* calls) {
         calls->to_write = {{Code(ErrorKind::kDenied), ""}};
       },
       Found::kRefused, Code(ErrorKind::kDenied), false},
      {"my file",
       [](FakeCalls* calls) {
         calls->to_write = {{0, ".:sig"}};
         calls->File(".:sig", Node(50));
       },
       Found::kExisting, 0, true},
      {"my file, its name now another's",
       [](FakeCalls* calls) {
         calls->to_write = {{0, "opened"}};
         calls->File("opened", Node(50));
         calls->File(".:sig", Node(51));
       },
       Found::kExisting, 0, false},
      {"another user's file a maker may open",
       [](FakeCalls* calls) {
         calls->to_write = {{0, ".:sig"}, {0, ".:sig"}};
         calls->File(".:sig", Node(50, Kind::kRegular, kOther));
       },
       Found::kExisting, 0, true},
      {"another user's file a maker may not open",
       [](FakeCalls* calls) {
         calls->to_write = {{0, ".:sig"}, {Code(ErrorKind::kDenied), ""}};
         calls->File(".:sig", Node(50, Kind::kRegular, kOther));
       },
       Found::kRefused, Code(ErrorKind::kDenied), false},
      {"another user's file, the name lost meanwhile",
       [](FakeCalls* calls) {
         calls->to_write = {{0, "opened"}, {0, ".:sig"}};
         calls->File("opened", Node(50, Kind::kRegular, kOther));
         calls->File(".:sig", Node(51));
       },
       Found::kRefused, Code(ErrorKind::kLocked), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCalls calls;
    c.make(&calls);
    const Look look = LookAt(calls, "sig", false);
    EXPECT_EQ(look.found, c.found);
    EXPECT_EQ(look.error, c.error);
    EXPECT_EQ(look.located.directory != -1, c.place_known);
    const std::size_t held = (look.fd != -1 ? 1u : 0u) + (c.place_known ? 1u : 0u);
    EXPECT_EQ(calls.open.size(), held);
  }
}

// The file made for a name lost meanwhile is removed by the maker's open,
// and only while it is empty and this user's.
TEST(TargetLookTest, AMakersOpenRemovesOnlyWhatItMade) {
  for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}}) {
    FakeCalls calls;
    calls.to_write = {{0, ".:sig"}};
    NodeFacts made = Node(51);
    made.size = size;
    calls.File(".:sig", made);
    EXPECT_EQ(OpensAsMade(calls, "sig", Node(50).identity), Code(ErrorKind::kLocked));
    EXPECT_EQ(calls.nodes.count(".:sig"), size);
    EXPECT_TRUE(calls.open.empty());
  }
}

// The end's look: a look at the name and at the place held show the file's
// only name still there, reached as before, with what decided what to do
// with it, and nothing that keeps a new open from writing it; anything else
// asks for the whole look again.
TEST(TargetLookTest, TheEndLooksAgainInFullWhereAnythingMoved) {
  const struct {
    const char* what;
    void (*change)(FakeCalls* calls);
    bool still;
  } cases[] = {
      {"nothing moved, the file written to meanwhile",
       [](FakeCalls* calls) { calls->nodes[".:sig"].size = 9; }, true},
      {"the name leads to another file",
       [](FakeCalls* calls) {
         calls->File("./other:sig", Node(60));
         calls->named = "./other:sig";
       },
       false},
      {"the name leads to nothing", [](FakeCalls* calls) { calls->named.clear(); }, false},
      {"another file in the place", [](FakeCalls* calls) { calls->File(".:sig", Node(60)); },
       false},
      {"the name gone from the place", [](FakeCalls* calls) { calls->nodes.erase(".:sig"); },
       false},
      {"a second name", [](FakeCalls* calls) { calls->nodes[".:sig"].links = 2; }, false},
      {"its mode changed", [](FakeCalls* calls) { calls->nodes[".:sig"].mode = 0444; }, false},
      {"its owner changed", [](FakeCalls* calls) { calls->nodes[".:sig"].owner = kOther; }, false},
      {"its group changed", [](FakeCalls* calls) { calls->nodes[".:sig"].group = 5; }, false},
      {"the file made append-only or immutable",
       [](FakeCalls* calls) { calls->nodes[".:sig"].fixed = true; }, false},
      {"the file's attributes not told",
       [](FakeCalls* calls) { calls->nodes[".:sig"].fixed_told = false; }, false},
      {"the name reached through another mount (a read-only bind mount)",
       [](FakeCalls* calls) { calls->name_mount = 2; }, false},
      {"the name's mount not told", [](FakeCalls* calls) { calls->name_mount = 0; }, false},
      {"the directory made append-only",
       [](FakeCalls* calls) { calls->attributes["."].append_only = true; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCalls calls;
    calls.to_write = {{0, ".:sig"}};
    calls.File(".:sig", Node(50));
    Look look = LookAt(calls, "sig", false);
    ASSERT_EQ(look.found, Found::kExisting);
    calls.named = ".:sig";
    c.change(&calls);
    calls.log.clear();
    const bool still = StillLeadsThere(calls, "sig", &look);
    EXPECT_EQ(still, c.still);
    EXPECT_EQ(look.facts.size, still ? 9u : 0u);
    for (const std::string& call : calls.log) EXPECT_EQ(call.find("write"), std::string::npos);
  }
  // Another user's file: the kernel's rules for it are the full look's.
  FakeCalls calls;
  calls.to_write = {{0, ".:sig"}, {0, ".:sig"}};
  calls.File(".:sig", Node(50, Kind::kRegular, kOther));
  Look look = LookAt(calls, "sig", false);
  ASSERT_EQ(look.found, Found::kExisting);
  calls.named = ".:sig";
  EXPECT_FALSE(StillLeadsThere(calls, "sig", &look));
}

// The start of a file: read on through short and interrupted reads; one
// that reads on past its size or ends before it is not as its size says, and
// one whose read fails has none.
TEST(TargetLookTest, AStartIsReadWholeAndEndsAtTheSize) {
  const struct {
    const char* what;
    std::uint64_t limit;
    bool reads_on;
    std::uint64_t size;
    int interruptions;
    std::optional<std::string> start;
    bool as_sized;
  } cases[] = {
      {"whole", 10, false, 5, 0, "12345", true},
      {"its first bytes", 3, false, 5, 0, "123", true},
      {"interrupted", 10, false, 5, 2, "12345", true},
      {"reads on past its size", 10, true, 5, 0, "12345", false},
      {"its first bytes of one that reads on", 3, true, 5, 0, "123", true},
      {"ends before its size", 10, false, 7, 0, "12345", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCalls calls;
    NodeFacts file = Node(50);
    file.size = c.size;
    calls.File(".:sig", file);
    calls.contents[".:sig"] = "12345";
    calls.reads_on = c.reads_on;
    calls.interruptions = c.interruptions;
    Located place;
    place.directory = calls.OpenDirectory(NameCalls::kWorkingDirectory, ".", false).fd;
    place.leaf = "sig";
    const std::optional<TargetFile::Start> start =
        StartOf(calls, "sig", place, file.identity, c.limit);
    ASSERT_EQ(start.has_value(), c.start.has_value());
    if (start) {
      if (c.as_sized) {
        EXPECT_EQ(start->bytes, *c.start);
      }
      EXPECT_EQ(start->size, c.size);
      EXPECT_EQ(start->as_sized, c.as_sized);
    }
    EXPECT_EQ(StartOf(calls, "sig", place, Node(60).identity, c.limit), std::nullopt);
    EXPECT_EQ(calls.open.size(), 1u);
  }
}

}  // namespace
}  // namespace tevra
