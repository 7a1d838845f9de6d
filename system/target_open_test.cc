/*
 * Tests OpenName and PathToRead without a file system. ScriptedCalls holds one ready answer per
 * system call, with defaults that describe a plain file on a disk. A table of cases changes some
 * of those answers, runs OpenName on them and compares the Opening that comes out. The scripted
 * paths lie in different folders, so the place in the result shows which call it was taken from.
 */
#include "system/target_open.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tevra {
namespace {

// Widens char by char, which is enough for the ASCII paths used here.
NativePath Native(const std::string& text) { return NativePath(text.begin(), text.end()); }

using Said = OpenCalls::Said;
using Found = TargetFile::Found;

constexpr Said kDone{true, ErrorKind::kNone, 0};
// This and kNoFolder have the same kind and differ only in the code: 2 counts as nothing there, 3
// as a refused name.
constexpr Said kNotFound{false, ErrorKind::kMissing, 2};
constexpr Said kNoFolder{false, ErrorKind::kMissing, 3};
constexpr Said kDenied{false, ErrorKind::kDenied, 5};
constexpr Said kSharing{false, ErrorKind::kInUse, 32};

constexpr std::uint32_t kPlain = 0x20;  // FILE_ATTRIBUTE_ARCHIVE
// The same bit as win32::kAttributeReparsePoint, which IsLink tests.
constexpr std::uint32_t kLink = 0x400;

// The system's answers, scripted.
class ScriptedCalls final : public OpenCalls {
 public:
  Said open = kDone;
  bool on_disk = true;
  // In order: told, attributes, identity, links and size. The loop below expects the identity {7,
  // 9}, 12 bytes and 1 link back for a regular file.
  Told told{true, kPlain, {7, 9}, 1, 12};
  // In another folder than whole: an opened file must report C:\real\, the place its links led to,
  // not C:\home\.
  std::string final_name = "C:\\real\\out.txt";
  // Empty by default, which OpenName takes as a name that is no link.
  std::optional<std::uint32_t> attributes;
  std::string whole = "C:\\home\\out.txt";
  std::optional<Link> link;
  Said look = kNotFound;

  Said OpenToWrite() override { return open; }
  bool OnDisk() override { return on_disk; }
  Told FactsOfOpened() override { return told; }
  NativePath NameOfOpened() override { return Native(final_name); }
  std::optional<std::uint32_t> AttributesOfName() override { return attributes; }
  NativePath WholeName() override { return Native(whole); }
  std::optional<Link> ReadLink(const NativePath& path) override {
    // The link must be read at the name's own path, so this also checks that SplitLeaf and the
    // joining after it lose nothing.
    EXPECT_EQ(path, Native(whole));
    return link;
  }
  Said LookAt(const NativePath&) override { return look; }
};

// One row of the table: the change to make to the default answers, then the Opening expected. The
// script is a plain function pointer, so its lambda can capture nothing and works only on the
// calls it is given.
struct Case {
  const char* what;
  void (*script)(ScriptedCalls*);
  Found found;
  bool through_link;
  const char* folder;
  const char* leaf;
  bool regular;
  bool marked;
};

TEST(TargetOpenTest, EachAnswerOfTheSystemGivesItsState) {
  const Case cases[] = {
      {"a plain file", [](ScriptedCalls*) {}, Found::kExisting, false, "C:\\real\\", "out.txt",
       true, false},
      {"a hidden file", [](ScriptedCalls* c) { c->told.attributes = kPlain | 0x2; },
       Found::kExisting, false, "C:\\real\\", "out.txt", true, true},
      {"a system file", [](ScriptedCalls* c) { c->told.attributes = 0x4; }, Found::kExisting, false,
       "C:\\real\\", "out.txt", true, true},
      {"a folder", [](ScriptedCalls* c) { c->told.attributes = 0x10; }, Found::kExisting, false, "",
       "", false, false},
      {"no disk file (a console)", [](ScriptedCalls* c) { c->on_disk = false; }, Found::kExisting,
       false, "", "", false, false},
      {"nothing told of the file", [](ScriptedCalls* c) { c->told = {}; }, Found::kExisting, false,
       "", "", false, false},
      {"no name told of the file", [](ScriptedCalls* c) { c->final_name.clear(); },
       Found::kExisting, false, "", "", true, false},
      {"nothing there", [](ScriptedCalls* c) { c->open = kNotFound; }, Found::kAbsent, false,
       "C:\\home\\", "out.txt", false, false},
      {"nothing there, no leaf told",
       [](ScriptedCalls* c) {
         c->open = kNotFound;
         // Ends with a separator, so SplitLeaf finds no leaf and OpenName returns before it sets
         // kAbsent.
         c->whole = "C:\\home\\";
       },
       Found::kRefused, false, "", "", false, false},
      {"a link to nothing",
       [](ScriptedCalls* c) {
         c->open = kNotFound;
         c->attributes = kLink;
         c->link = OpenCalls::Link{Native("kept\\sig.txt"), true};
       },
       Found::kAbsent, true, "C:\\home\\kept\\", "sig.txt", false, false},
      {"a whole link to nothing",
       [](ScriptedCalls* c) {
         c->open = kNotFound;
         c->attributes = kLink;
         c->link = OpenCalls::Link{Native("\\??\\D:\\sig.txt"), false};
       },
       Found::kAbsent, true, "D:\\", "sig.txt", false, false},
      {"a link whose target can't be read",
       [](ScriptedCalls* c) {
         c->open = kNotFound;
         // With link left empty, ReadLink tells nothing; the name is still known to be absent and
         // a link.
         c->attributes = kLink;
       },
       Found::kAbsent, true, "", "", false, false},
      {"a link whose target is there by now",
       [](ScriptedCalls* c) {
         c->open = kNotFound;
         c->attributes = kLink;
         c->link = OpenCalls::Link{Native("sig.txt"), true};
         // The open found nothing, but the later look finds a file, so the place is withheld.
         c->look = kDone;
       },
       Found::kAbsent, true, "", "", false, false},
      {"a link whose target's folder is missing",
       [](ScriptedCalls* c) {
         c->open = kNotFound;
         c->attributes = kLink;
         c->link = OpenCalls::Link{Native("sig.txt"), true};
         // The kind is kMissing here too; the code 3 alone makes the look count as no proof that
         // the place is free.
         c->look = kNoFolder;
       },
       Found::kAbsent, true, "", "", false, false},
      {"a missing folder", [](ScriptedCalls* c) { c->open = kNoFolder; }, Found::kRefused, false,
       "", "", false, false},
      {"a refused open", [](ScriptedCalls* c) { c->open = kDenied; }, Found::kRefused, false, "",
       "", false, false},
      {"a sharing violation", [](ScriptedCalls* c) { c->open = kSharing; }, Found::kRefused, false,
       "", "", false, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // Made anew for each case, so no script's changes reach the next one.
    ScriptedCalls calls;
    each.script(&calls);
    const Opening opening = OpenName(calls);
    EXPECT_EQ(opening.found, each.found);
    EXPECT_EQ(opening.through_link, each.through_link);
    EXPECT_EQ(opening.folder, Native(each.folder));
    EXPECT_EQ(opening.leaf, Native(each.leaf));
    EXPECT_EQ(opening.regular, each.regular);
    EXPECT_EQ(opening.marked, each.marked);
    // Only a regular file has these facts filled in; otherwise they keep their defaults.
    if (each.regular) {
      EXPECT_EQ(opening.identity, (FileIdentity{7, 9}));
      EXPECT_EQ(opening.size, 12U);
      EXPECT_EQ(opening.links, 1U);
    }
  }
}

// A file's start is read by its place where that is known, else by name.
TEST(TargetOpenTest, AStartIsReadByThePlaceWhereItIsKnown) {
  EXPECT_EQ(PathToRead(Native("C:\\real\\"), Native("out.txt")), Native("C:\\real\\out.txt"));
  // An empty folder means the place is unknown, whatever the leaf holds.
  EXPECT_EQ(PathToRead(Native(""), Native("")), std::nullopt);
}

}  // namespace
}  // namespace tevra
