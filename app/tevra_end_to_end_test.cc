/*
 * Runs the tevra executable as a separate process and checks what a user would meet: exit status,
 * standard output, standard error, the output file and the usage log. Tests write maxims and
 * settings below the fixture's folders, start the program with RunTevra or RunProgram, then
 * compare bytes, CR LF included. tevra.cfg gives its settings by position: log folder, maxims
 * file, output file, log switch, header, footer. Files, links and settings must stand before the
 * run, and a log left by one run decides which maxims the next may show. To make the expected text
 * exact, many tests offer a single maxim or a log that leaves one unused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/end_to_end_test_util.h"
#include "app/log_switch_cases_test_util.h"
#include "system/executable_path.h"
#include "system/fault_injection.h"
#include "testing/files.h"
#include "testing/run_program.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;

// True when line is expected, in which one "*" stands for any text (the
// name of tevra.cfg, which the system gives in a form of its own).
bool MatchesLine(const std::string& expected, const std::string& line) {
  // Just the first "*" is a wildcard; a second one would have to match as itself.
  const std::size_t star = expected.find('*');
  if (star == std::string::npos) return line == expected;
  // The number of characters after the star, which must close the line.
  const std::size_t tail = expected.size() - star - 1;
  // The size test comes first because the last compare subtracts tail from line.size(), which
  // would wrap round on a shorter line. It also keeps the two ends from overlapping: "ab*bc"
  // matches "abbc", where the star stands for nothing, but not "abc", whose one "b" can't serve
  // both ends.
  return line.size() >= expected.size() - 1 && line.compare(0, star, expected, 0, star) == 0 &&
         line.compare(line.size() - tail, tail, expected, star + 1, tail) == 0;
}

// Standard error's lines, without their CR LF.
std::vector<std::string> ErrorLines(const std::string& err) {
  // An empty err gives no lines, and a final CR LF adds no empty one: "a\r\nb" and "a\r\nb\r\n"
  // both give "a" and "b". The caller therefore checks the last line end itself.
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < err.size();) {
    const std::size_t end = err.find("\r\n", start);
    // Without a further CR LF, end is npos and end - start is a huge count, which substr cuts to
    // what is left.
    lines.push_back(err.substr(start, end - start));
    // The 2 steps over CR LF; after an unfinished last line, start goes to the end so that the
    // loop stops.
    start = end == std::string::npos ? err.size() : end + 2;
  }
  return lines;
}

// Each cause a run can name has its line on standard error, in the order
// found; a normal run writes nothing there.
TEST_F(EndToEndTest, EachCauseHasItsLineOnStandardError) {
  // These files serve the whole table below, and a case picks one by naming it in its settings.
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  WriteFileBytes(root_ + "/no-maxim", CrLfLines({"only a note"}));
  // The length is given because the text holds zero bytes: without it the string would end after
  // "@". The 14 bytes are the UTF-16 mark, two bytes, and six characters of two bytes each.
  WriteFileBytes(root_ + "/utf16", std::string("\xFF\xFE@\0\r\0\n\0a\0\r\0\n\0", 14));
  // A folder that bears the log's own name, so that a run with the log folder d/ finds something
  // there that it can't use as a log.
  fs::create_directories(root_ + "/d/tevra.log");
  // The system's own words for a missing file, asked for at run time because they differ between
  // systems.
  const std::string missing = SystemErrorText(ErrorOf(SystemFailure::kGone));
  const std::string r = root_;
  const std::vector<std::string> normal = {r + "/", r + "/maxims", r + "/sig", "1", "", ""};
  const struct {
    const char* what;
    std::vector<std::string> settings;  // none: no tevra.cfg
    std::string cfg;                    // its bytes instead, when given
    // Status 1 goes with faults that end the run: no maxims to read, or a log or output file that
    // can't be made. The rest warn and still give 0. A log folder that doesn't exist is such a
    // warning, while a folder in the place of the log ends the run.
    int status;
    // Patterns for MatchesLine, in the order in which the program writes them.
    std::vector<std::string> lines;
  } cases[] = {
      {"a normal run", normal, "", 0, {}},
      {"no tevra.cfg", {}, "", 1, {"tevra: \"*tevra.cfg\": can't be opened: " + missing}},
      {"tevra.cfg with LF line ends",
       {},
       r + "/\n" + r + "/maxims\n" + r + "/sig\n1\n\n\n",
       1,
       {"tevra: \"*tevra.cfg\": has LF line ends, which it reads as one long line: they must be "
        "CR LF",
        "tevra: \"\": no file is named"}},
      {"a log folder that ends with a space",
       {r + "/ ", r + "/maxims", r + "/sig", "1", "", ""},
       "",
       0,
       {"tevra: \"" + r +
        "/ tevra.log\": setting 1 of tevra.cfg ends with a space, which is part of the name"}},
      {"a maxims file with no maxim",
       {r + "/", r + "/no-maxim", r + "/sig", "1", "", ""},
       "",
       0,
       {"tevra: \"" + r + "/no-maxim\": holds no maxim: no line starts with \"@\""}},
      {"a maxims file in UTF-16",
       {r + "/", r + "/utf16", r + "/sig", "1", "", ""},
       "",
       0,
       {"tevra: \"" + r +
        "/utf16\": looks like UTF-16 text, which holds no maxim here: save it as ANSI or UTF-8"}},
      {"a log folder that does not exist",
       {r + "/no-folder/", r + "/maxims", r + "/sig", "1", "", ""},
       "",
       0,
       {"tevra: \"" + r +
        "/no-folder/tevra.log\": no usage log is kept: its folder does not exist"}},
      {"a missing maxims file",
       {r + "/", r + "/none", r + "/sig", "1", "", ""},
       "",
       1,
       {"tevra: \"" + r + "/none\": can't be opened: " + missing}},
      {"a log that can't be made",
       {r + "/d/", r + "/maxims", r + "/sig", "1", "", ""},
       "",
       1,
       {"tevra: \"" + r + "/d/tevra.log\": is not a regular file"}},
      {"an include that can't be opened",
       {r + "/", r + "/maxims", r + "/sig", "1", "", "@" + r + "/none"},
       "",
       0,
       {"tevra: \"" + r + "/none\": can't be opened: " + missing +
        ", so the include copies nothing"}},
      {"an output file that can't be made",
       {r + "/", r + "/maxims", r + "/no-folder/sig", "1", "", ""},
       "",
       1,
       // The system's text: a missing file or folder.
       {"tevra: \"" + r + "/no-folder/sig\": can't be made or written: *"}},
  };
  for (const auto& c : cases) {
    // Removed each time, or a case without settings would read those of the case before it.
    fs::remove(bin_ + "/tevra.cfg");
    if (!c.settings.empty()) Configure(c.settings);
    // Takes bytes as they stand, which lets a case give a file with LF line ends.
    if (!c.cfg.empty()) WriteFileBytes(bin_ + "/tevra.cfg", c.cfg);
    const ProgramResult result = RunTevra();
    EXPECT_EQ(result.status, c.status) << c.what;
    const std::vector<std::string> lines = ErrorLines(result.err);
    // ErrorLines accepts a last line that has no line end, so the closing CR LF is checked here. A
    // normal run's empty err counts as ended.
    EXPECT_EQ(result.err.size() >= 2 ? result.err.substr(result.err.size() - 2) : "\r\n", "\r\n")
        << c.what;
    // Stops the test on a different count, as the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.what << ": " << result.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(MatchesLine(c.lines[i], lines[i])) << c.what << ": " << lines[i];
    }
  }
}

// A byte-order mark ("UTF-8 with BOM") first in the maxims file, an include
// and the log is no part of their text.
TEST_F(EndToEndTest, AByteOrderMarkStartsNoFile) {
  const std::string bom = "\xEF\xBB\xBF";
  // The mark stands before the first "@": if it were taken as text, that line would not start a
  // maxim and the count would be 2. The "@" at the end starts a third, empty maxim.
  WriteFileBytes(root_ + "/maxims", bom + CrLfLines({"@", "uno", "@", "due", "@"}));
  WriteFileBytes(root_ + "/footer", bom + "-- \r\n");
  // Maxims 1 and 3 are used, so 2 is the one left and the run must show "due". A mark read as part
  // of the first number would leave "uno" free as well.
  WriteFileBytes(root_ + "/tevra.log", bom + "1\r\n3\r\n");
  Configure({root_ + "/", root_ + "/maxims", root_ + "/sig", "1", "", "@" + root_ + "/footer"});
  const ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            CrLfLines({std::string(kBanner), CountMessage(3), UsedCountsMessage(2, 3), "", "due"}));
  EXPECT_EQ(Read("sig"), "due\r\n-- \r\n");
  // The mark stays in the log, and the new number is added after the old ones.
  EXPECT_EQ(Read("tevra.log"), bom + "1\r\n3\r\n2\r\n");
  EXPECT_EQ(result.err, "");
}

// Follows one maxim through a header, an included footer and the log, then runs again to see the
// cycle start anew. The program is found in one folder, its data in another and it runs in a
// third, so a file made in the wrong place shows.
TEST_F(EndToEndTest, RunsWithTheConfigurationBesideTheExecutable) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  WriteFileBytes(root_ + "/footer", "-- \r\nfirma");
  // The line with "#" is a comment and takes no place among the settings. In the header, $V
  // becomes "Tevra v. 2.9" and $W a line end; a footer that starts with "@" names a file whose
  // bytes are copied.
  Configure({"# usage log, maxims, output, log switch, header, footer", root_ + "/",
             root_ + "/maxims", root_ + "/sig", "1", "$V$W", "@" + root_ + "/footer"});
  ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, CrLfLines({std::string(kBanner), CountMessage(1), UsedCountsMessage(0, 1),
                                   "", "Chi va piano va sano."}));
  // The footer file ends without a line end, and none is added in the output file.
  EXPECT_EQ(Read("sig"), "Tevra v. 2.9\r\nChi va piano va sano.\r\n-- \r\nfirma");
  EXPECT_EQ(Read("tevra.log"), "1\r\n");
  // The log belongs in the folder that setting 1 names, not in the one the program was run from.
  EXPECT_FALSE(fs::exists(work_ + "/tevra.log"));

  // The log now holds the only maxim, so this run reports that all are used and starts a new log.
  // That gives "1" once more, not a second line after the first.
  result = RunTevra();
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find(std::string(kAllUsedMessage) + "\r\n"), std::string::npos);
  EXPECT_EQ(Read("tevra.log"), "1\r\n");
}

// A terminal on Linux shows UTF-8: the "°" of Tevra's own messages is
// written so there, and a maxim's line that is not UTF-8 is taken for code
// page 437 (DOS's text) and shown in UTF-8; a pipe and the output file get
// every byte as it stands.
TEST_F(EndToEndTest, ATerminalShowsMaximsInItsOwnCharacters) {
  if (!kCanUseTerminals) GTEST_SKIP() << "no pseudo-terminals here";
  // In code page 437, F8 is the degree sign and 82 is an accented e; neither byte is valid UTF-8
  // where it stands here. utf8 below spells the same text in two bytes for each.
  const std::string cp437 = "30\xF8 all'ombra, perch\x82";
  const std::string utf8 = "30\xC2\xB0 all'ombra, perch\xC3\xA9";
  struct Case {
    const char* file;
    std::vector<std::string> lines;  // of the maxim
    std::vector<std::string> shown;  // on the terminal
  };
  // The third case mixes both forms in one maxim, which shows that the choice is made for each
  // line and not for the file.
  const Case cases[] = {
      {"code page 437", {cp437}, {utf8}},
      {"UTF-8", {utf8, "\xE2\x82\xAC 5"}, {utf8, "\xE2\x82\xAC 5"}},
      {"both, a line each", {utf8, cp437, "ASCII"}, {utf8, utf8, "ASCII"}},
  };
  ProgramOptions terminal;
  terminal.terminal = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> maxims = {"@"};
    maxims.insert(maxims.end(), c.lines.begin(), c.lines.end());
    // Adds an empty line after the maxim, which the output file must not have: below, sig holds
    // c.lines alone.
    maxims.emplace_back("");
    WriteFileBytes(root_ + "/maxims", CrLfLines(maxims));
    ConfigureOutput(root_ + "/sig", "0");
    std::vector<std::string> shown = {std::string(kBanner), CountMessage(1, ConsoleCharset::kUtf8),
                                      ""};
    shown.insert(shown.end(), c.shown.begin(), c.shown.end());
    shown.emplace_back("");
    // On a terminal the shown text is converted, while the file written by the same run keeps the
    // maxim's bytes.
    ProgramResult result = RunTevra(terminal);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, CrLfLines(shown));
    EXPECT_EQ(Read("sig"), CrLfLines(c.lines));

    // The same settings through a pipe: no conversion, so a line of code page 437 comes out with
    // its F8 and 82 as they were.
    result = RunTevra();
    EXPECT_EQ(result.out,
              CrLfLines({std::string(kBanner), CountMessage(1), ""}) + CrLfLines(c.lines) + "\r\n");
    EXPECT_EQ(Read("sig"), CrLfLines(c.lines));

    // An output that is standard output is the terminal too: there each
    // line comes twice, each time so shown.
    ConfigureOutput("", "0");
    result = RunTevra(terminal);
    // Keeps the banner, the count and the empty line, which come once; the maxim's lines follow,
    // each shown and then written to the output.
    std::vector<std::string> twice(shown.begin(), shown.begin() + 3);
    for (const std::string& line : c.shown) twice.insert(twice.end(), {line, line});
    twice.emplace_back("");
    EXPECT_EQ(result.out, CrLfLines(twice));
  }
}

// Four runs over four maxims must give four different texts. The set leaves their order open, as
// the test does not know which maxim a run picks.
TEST_F(EndToEndTest, ShowsEveryMaximOnceInACycle) {
  WriteFileBytes(root_ + "/maxims",
                 CrLfLines({"@", "uno", "@", "due", "@", "tre", "@", "quattro"}));
  ConfigureOutput(root_ + "/sig");
  std::set<std::string> shown;
  for (int run = 0; run < 4; ++run) {
    ProgramResult result = RunTevra();
    EXPECT_EQ(result.status, 0);
    // The fourth run uses the last free maxim, but the message belongs to the next run, which
    // finds none free.
    EXPECT_EQ(result.out.find(kAllUsedMessage), std::string::npos);
    shown.insert(Read("sig"));
  }
  // Four runs gave four texts, so none came twice and none was left out.
  EXPECT_EQ(shown.size(), 4u);
  // A fifth run finds 4 of 4 used, says so and begins a new cycle with a log of one number.
  ProgramResult result = RunTevra();
  EXPECT_NE(result.out.find(CrLfLines({UsedCountsMessage(4, 4), std::string(kAllUsedMessage)})),
            std::string::npos);
  const std::string log = Read("tevra.log");
  // One digit and CR LF. It must be an ASSERT, since log[0] is read below.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.substr(1), "\r\n");
  // The log counts from 1 and the list from 0: a log of "3\r\n" gives index 2, "tre". The maxim in
  // the file must be the one the log names.
  EXPECT_EQ(Read("sig"),
            CrLfLines({std::vector<std::string>{
                "uno", "due", "tre", "quattro"}[static_cast<std::size_t>(log[0] - '1')]}));
}

// Numbers in the log that no maxim has still count as used. With 4 used of 2, the rest is 2 - 4 =
// -2, printed as it is. A cycle does not end by that count: maxim 2 is not in the log, so it is
// the one shown, and its number is added with the old lines kept.
TEST_F(EndToEndTest, CountsMoreUsedThanThereAreMaxims) {
  WriteFileBytes(root_ + "/maxims", CrLfLines({"@", "uno", "@", "due"}));
  WriteFileBytes(root_ + "/tevra.log", "1\r\n7\r\n8\r\n9\r\n");
  ConfigureOutput(root_ + "/sig");
  ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, CrLfLines({std::string(kBanner), CountMessage(2), UsedCountsMessage(4, 2),
                                   "", "due", ""}));
  EXPECT_NE(result.out.find("(esclusa l'attuale): -2\r\n"), std::string::npos);
  EXPECT_EQ(Read("tevra.log"), "1\r\n7\r\n8\r\n9\r\n2\r\n");
}

// Runs the program with each value of the shared table. When the switch is off, there is neither a
// line of used counts nor a log file.
TEST_F(EndToEndTest, LogSwitchIsTheFirstCharacterOne) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  for (const LogSwitchCase& c : kLogSwitchCases) {
    // A log from the case before would hold maxim 1 and change the expected "0 used of 1".
    fs::remove(root_ + "/tevra.log");
    ConfigureOutput(root_ + "/sig", c.value);
    ProgramResult result = RunTevra();
    EXPECT_EQ(result.status, 0) << c.value;
    EXPECT_EQ(result.out.find(UsedCountsMessage(0, 1)) != std::string::npos, c.on) << c.value;
    EXPECT_EQ(Read("tevra.log"), c.on ? "1\r\n" : "<missing>") << c.value;
  }
}

// Notepad's "UTF-8 with BOM" puts three bytes before the first comment.
TEST_F(EndToEndTest, ReadsATevraCfgSavedWithAByteOrderMark) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  // The mark must go before the "#" is looked for. Otherwise the comment would count as setting 1
  // and every setting after it would move down one place.
  WriteFileBytes(bin_ + "/tevra.cfg",
                 "\xEF\xBB\xBF" + CrLfLines({"# Tevra", root_ + "/", root_ + "/maxims",
                                             root_ + "/sig", "0", "", ""}));
  const ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            CrLfLines({std::string(kBanner), CountMessage(1), "", "Chi va piano va sano.", ""}));
  EXPECT_EQ(Read("sig"), CrLfLines({"Chi va piano va sano."}));
}

// The banner is already out when the maxims file is found missing, and the output file has not
// been touched.
TEST_F(EndToEndTest, MissingMaximsFileIsFatal) {
  ConfigureOutput(root_ + "/sig");
  ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBannerLine + MaximsMissingMessage(root_ + "/maxims") + "\r\n");
  EXPECT_EQ(Read("sig"), "<missing>");
  EXPECT_EQ(Read("tevra.log"), "");  // created before the check
}

// Configure is not called, so the program has no settings and reports a maxims file with an empty
// name. It must not make a log in the folder it was run from either.
TEST_F(EndToEndTest, MissingConfigurationNamesAnEmptyMaximsFile) {
  ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBannerLine + MaximsMissingMessage("") + "\r\n");
  EXPECT_FALSE(fs::exists(work_ + "/tevra.log"));
}

// A maxim counts as used only once it has been written, so the log must be unchanged after either
// failure: a folder that doesn't exist, and a name that is itself a folder.
TEST_F(EndToEndTest, OutputFileThatCannotBeCreatedIsFatal) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  // Number 7 belongs to no maxim here. The counts say 1 used of 1, yet maxim 1 is still free, so
  // no new cycle clears the log before the output step.
  WriteFileBytes(root_ + "/tevra.log", "7\r\n");
  const std::string counts =
      CrLfLines({std::string(kBanner), CountMessage(1), UsedCountsMessage(1, 1)});
  for (const std::string& output : {root_ + "/no/such/dir/sig", root_}) {
    ConfigureOutput(output);
    ProgramResult result = RunTevra();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, counts + CannotCreateMessage(output) + "\r\n");
    EXPECT_EQ(Read("tevra.log"), "7\r\n");
  }
}

// A "0" as output means no output file: the maxim goes to the screen once, and no file of that
// name appears in the folder the program ran in.
TEST_F(EndToEndTest, ZeroOutputFileShowsTheMaximOnly) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  ConfigureOutput("0", "0");
  ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            CrLfLines({std::string(kBanner), CountMessage(1), "", "Chi va piano va sano.", ""}));
  EXPECT_FALSE(fs::exists(work_ + "/0"));
  EXPECT_EQ(Read("tevra.log"), "<missing>");
}

// With an empty output name, the parts of the output file are mixed with the screen's text in the
// order they are made: header, empty line, the maxim as shown, the maxim as written, footer.
TEST_F(EndToEndTest, EmptyOutputFileIsStandardOutputInOrder) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  Configure({"", root_ + "/maxims", "", "0", "<$V>$W", "[end]"});
  ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, CrLfLines({std::string(kBanner), CountMessage(1), "<Tevra v. 2.9>", "",
                                   "Chi va piano va sano.", "Chi va piano va sano.", "[end]"}));
}

// On Linux, /dev/full can be opened but every write to it fails for want of room, so the fault
// comes while writing rather than when the file is made.
TEST_F(EndToEndTest, FullDiskIsReportedAndNotLogged) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  ConfigureOutput("/dev/full");
  ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 1);
  // The CR LF in front checks that the message starts a line of its own.
  EXPECT_NE(result.out.find("\r\n" + WriteFailedMessage("/dev/full") + "\r\n"), std::string::npos);
  EXPECT_EQ(result.err, "tevra: \"/dev/full\": could not be written whole: " +
                            SystemErrorText(ErrorOf(SystemFailure::kNoRoom)) +
                            ": the old one is kept\r\n");
  // The log was created at the start of the run, but the maxim's number was not added, so it
  // remains to be shown.
  EXPECT_EQ(Read("tevra.log"), "");
}

// Starts the program by a bare name on PATH, by a link, and by a link on PATH. The folder it runs
// from and the one with the link hold no tevra.cfg, so it has to find its real file's folder.
TEST_F(EndToEndTest, FindsItsConfigurationThroughPathAndLinks) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  ConfigureOutput(root_ + "/sig", "0");
  const std::string expected =
      CrLfLines({std::string(kBanner), CountMessage(1), "", "Chi va piano va sano.", ""});

  // The name has no folder in it, so it is looked up on PATH, where bin_ stands first of three.
  ProgramResult through_path = RunProgram(
      {"tevra"}, work_, {bin_ + kPathListSeparator + work_ + kPathListSeparator + root_});
  EXPECT_EQ(through_path.status, 0);
  EXPECT_EQ(through_path.out, expected);

  const std::string links = root_ + "/links";
  fs::create_directory(links);
  std::error_code error;
  fs::create_symlink(exe_, links + "/" + exe_name_, error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  ProgramResult through_link = RunProgram({links + "/tevra"}, work_);
  EXPECT_EQ(through_link.status, 0);
  EXPECT_EQ(through_link.out, expected);
  // The extra words on the command line change nothing in the output.
  ProgramResult link_on_path = RunProgram({"tevra", "ignored", "arguments"}, work_, {links});
  EXPECT_EQ(link_on_path.out, expected);
}

// A user of a program installed for everyone makes a folder of their own
// with a link to the program and a tevra.cfg: run through that link, the
// program reads that tevra.cfg; through any other name, the one beside its
// real file (here bin/, standing for the package's directory).
TEST_F(EndToEndTest, ReadsTheTevraCfgBesideTheLinkItWasStartedBy) {
  if (!kFindsStartLinks) GTEST_SKIP() << "the system does not tell the name a program was run by";
  // Two maxims files of one maxim each: the text shown tells which tevra.cfg was read.
  WriteFileBytes(root_ + "/system-maxims", CrLfLines({"@", "di tutti"}));
  WriteFileBytes(root_ + "/own-maxims", CrLfLines({"@", "mia"}));
  Configure({"", root_ + "/system-maxims", "0", "0", "", ""});
  const std::string system_link = root_ + "/usr-bin";  // the system's link, nothing beside it
  const std::string own = root_ + "/own";              // the user's link and settings
  fs::create_directory(system_link);
  fs::create_directory(own);
  std::error_code error;
  fs::create_symlink(exe_, system_link + "/" + exe_name_, error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  // This link points to the system's link and not to the program, so the name the program was run
  // by is two steps from its real file. The settings belong to the first name in that chain.
  fs::create_symlink(system_link + "/" + exe_name_, own + "/" + exe_name_);
  WriteFileBytes(own + "/tevra.cfg", CrLfLines({"", root_ + "/own-maxims", "0", "0", "", ""}));
  // Settings kept elsewhere, a link to them beside the program's link.
  const std::string kept = root_ + "/kept";
  fs::create_directory(kept);
  fs::create_symlink(system_link + "/" + exe_name_, kept + "/" + exe_name_);
  fs::create_symlink(own + "/tevra.cfg", kept + "/tevra.cfg");
  // A hard link's owner is the file's, whoever made the name: beside a link
  // in a folder that others may write (a sticky /tmp), another user could
  // have linked a file of mine that they may write.
  const fs::perms only_owner_writes = fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec;
  // The hard links made below give this folder's tevra.cfg several names too. It is still to be
  // read through own, so nobody but the owner may write in that folder.
  fs::permissions(own, only_owner_writes);
  const std::string linked = root_ + "/linked";
  const std::string shared = root_ + "/shared";
  for (const std::string& folder : {linked, shared}) {
    fs::create_directory(folder);
    fs::create_symlink(system_link + "/" + exe_name_, folder + "/" + exe_name_);
    fs::create_hard_link(own + "/tevra.cfg", folder + "/tevra.cfg");
  }
  // Set after the folders exist, because the rights of a new folder also depend on the umask.
  // linked and shared hold the same two names and differ in these rights alone.
  fs::permissions(linked, only_owner_writes);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);

  // "mia" means the tevra.cfg beside the link was read, "di tutti" the one beside the real file.
  // In the last case, bash takes the word after its script as $0 and the next as $1, so exe_ runs
  // with the link's name as its first word and must still read its own settings.
  const struct {
    const char* what;
    std::vector<std::string> command;
    std::string directory;
    std::string search_path;
    const char* maxim;
  } cases[] = {
      {"the program itself", {exe_}, work_, "", "di tutti"},
      {"the system's link", {system_link + "/tevra"}, work_, "", "di tutti"},
      {"the system's link on PATH", {"tevra"}, work_, system_link, "di tutti"},
      {"the user's link", {own + "/tevra"}, work_, "", "mia"},
      {"the user's link on PATH", {"tevra"}, work_, own, "mia"},
      {"the user's link from its folder", {"./tevra"}, own, "", "mia"},
      {"the user's link beside a link to settings", {kept + "/tevra"}, work_, "", "mia"},
      {"the user's link beside a hard link, in a folder only the user may write",
       {linked + "/tevra"},
       work_,
       "",
       "mia"},
      {"the user's link beside a hard link, in a folder others may write",
       {shared + "/tevra"},
       work_,
       "",
       "di tutti"},
      // The first word of a command line is the caller's to choose.
      {"the program called by the user's link's name",
       {"bash", "-c", "exec -a \"$0\" \"$1\"", own + "/tevra", exe_},
       work_,
       "",
       "di tutti"},
  };
  for (const auto& c : cases) {
    ProgramOptions options;
    options.search_path = c.search_path;
    const ProgramResult result = RunProgram(c.command, c.directory, options);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, CrLfLines({std::string(kBanner), CountMessage(1), "", c.maxim, ""}))
        << c.what;
    // Only a tevra.cfg beside the link that is not read is worth a word.
    const bool refused = c.command[0] == shared + "/tevra";
    // The refusal is reported and the run goes on with status 0; every other case must write
    // nothing on standard error.
    EXPECT_EQ(result.err, refused ? "tevra: \"" + shared +
                                        "/tevra.cfg\": not read, as it has several names (hard "
                                        "links) in a folder that others may write: the "
                                        "program's own tevra.cfg is read\r\n"
                                  : "")
        << c.what;
  }
  // A tevra.cfg beside the link that can't be read is the one read: the
  // user sees the fault rather than other settings.
  fs::permissions(own + "/tevra.cfg", fs::perms::none);
  // Comes after the table because hard links share one file: the rights just taken away are gone
  // in linked and shared as well.
  const ProgramResult unreadable = RunProgram({own + "/tevra"}, work_);
  // An account such as root may read the file whatever its rights say. The check is made only
  // where this test can't read it either.
  if (ReadFileBytes(own + "/tevra.cfg") == "<missing>") {
    EXPECT_EQ(unreadable.out, kBannerLine + MaximsMissingMessage("") + "\r\n");
  }
}

// The real path is longer than the 4,096 characters Linux allows in one path, so a fixed buffer of
// that size would not hold the program's folder.
TEST_F(EndToEndTest, FindsItsConfigurationBesideItInADirectoryOfAnyLength) {
  // Directories nested past 4,096 characters, reached through links so that
  // every name the test uses stays short.
  const std::string level(200, 'd');
  std::string chain;
  // Eight levels of 200 characters and a slash make 1,608; three such parts make 4,824, past the
  // limit whatever root_ is.
  for (int i = 0; i < 8; ++i) chain += level + "/";
  std::vector<std::string> reach = {root_ + "/deep"};
  fs::create_directory(reach[0]);
  std::size_t length = reach[0].size();
  for (int part = 0; part < 3; ++part) {
    fs::create_directories(reach.back() + "/" + chain);
    std::error_code error;
    // The target is relative, so it is resolved from the folder that holds the link, and the text
    // of the link stays at 1,608 characters.
    fs::create_symlink(chain, reach.back() + "/p", error);
    if (error) GTEST_SKIP() << "no symbolic links here";
    // After three rounds the innermost folder is reached as root_/deep/p/p/p.
    reach.push_back(reach.back() + "/p");
    length += chain.size();
  }
  ASSERT_GT(length, 4096u);
  const std::string deep = reach.back();
  fs::copy_file(exe_, deep + "/" + exe_name_);
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  WriteFileBytes(deep + "/tevra.cfg", CrLfLines({"", root_ + "/maxims", "0", "0", "", ""}));
  ProgramResult result = RunProgram({deep + "/" + exe_name_}, work_);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            CrLfLines({std::string(kBanner), CountMessage(1), "", "Chi va piano va sano.", ""}));
  // Removed from the innermost part out, each through the short names.
  for (std::size_t part = reach.size() - 1; part > 0; --part) {
    // An inner part can be reached only through the links outside it, so those must still stand.
    // Part 3 goes first, through deep/p/p, and deep itself is left with nothing in it.
    fs::remove_all(reach[part - 1] + "/" + level);
    fs::remove(reach[part - 1] + "/p");
  }
}

// The folder's name has Greek and Japanese letters, so a path passed through a single code page
// would lose some of them.
TEST_F(EndToEndTest, FindsItsConfigurationInAFolderOfAnyName) {
  // Characters outside every ANSI code page, and outside Latin-1.
  const fs::path folder = fs::path(root_) / fs::u8path(u8"\u03A9mega \u65E5\u672C");
  fs::create_directory(folder);
  fs::copy_file(exe_, folder / exe_name_);
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  {
    // Opened by fs::path, which keeps the name in the system's own form. The braces close the
    // stream, so that the settings are on disk before the program starts.
    std::ofstream cfg(folder / "tevra.cfg", std::ios::binary);
    cfg << CrLfLines({"", root_ + "/maxims", "0", "0", "", ""});
  }
  // The command is passed as UTF-8.
  ProgramResult result = RunProgram({(folder / exe_name_).u8string()}, work_);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            CrLfLines({std::string(kBanner), CountMessage(1), "", "Chi va piano va sano.", ""}));
}

}  // namespace
}  // namespace tevra
