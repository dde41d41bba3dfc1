// DOS text files and wildcard search on the host file system, in a fresh temporary directory.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/files/dos_names.h"
#include "platform/pc.h"
#include "support/temp_directory.h"

namespace {

using namespace std::string_literals;

// googletest builds a new fixture for each test, so every test starts with an empty directory. The
// helpers use plain stdio and POSIX calls and not the pc functions, so the code being tested has
// no hand in preparing its input or checking its output.
class DosFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path(name); }
  void make(const std::string& name, const std::string& bytes) const {
    FILE* f = fopen(path(name).c_str(), "wb");
    // A failed ASSERT in a helper returns from the helper only; the calling test is marked as
    // failed but runs on.
    ASSERT_NE(f, nullptr) << name;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  void make_dir(const std::string& name) const { ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0); }
  // A file that cannot be opened gives the same empty string as an empty one.
  std::string contents(const std::string& name) const {
    std::string bytes;
    if (FILE* f = fopen(path(name).c_str(), "rb")) {
      // The int keeps a 0xFF byte apart from EOF, which a char could not.
      for (int c; (c = fgetc(f)) != EOF;) bytes += static_cast<char>(c);
      fclose(f);
    }
    return bytes;
  }
  // A set, because readdir promises no order. The names keep the case they have on disk, which is
  // how the tests see whether a second file was made beside an existing one.
  std::set<std::string> entries(const std::string& sub = "") const {
    std::set<std::string> names;
    if (DIR* d = opendir((sub.empty() ? dir_.path() : path(sub)).c_str())) {
      while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
      }
      closedir(d);
    }
    return names;
  }
  // Runs a search from find_first to its end. The set hides the order of the results but not
  // repeats: a name that comes twice fails its insert and is reported.
  std::set<std::string> found(const std::string& pattern) const {
    std::set<std::string> names;
    pc::FileSearch search;
    for (bool more = pc::find_first(pattern.c_str(), search); more; more = pc::find_next(search)) {
      EXPECT_TRUE(names.insert(search.name).second) << "found twice: " << search.name;
    }
    EXPECT_FALSE(pc::find_next(search));  // stays at its end
    return names;
  }
  test::TempDirectory dir_{"dos_files_test"};
};

// The count includes "." and ".." and the descriptor that opendir itself holds, so only the
// difference between two calls means something.
int open_descriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

// ---- reading ----------------------------------------------------------------------------

struct ReadCase {
  std::string bytes;
  // Size of the buffer, with the NUL counted: a size of 4 takes at most three characters of a line
  // at a time.
  int size;
  std::vector<std::string> lines;  // as stored in the buffer, NUL bytes included
};

TEST_F(DosFiles, ReadsInTextMode) {
  // 4095 characters put the CR at offset 4095 and the LF at offset 4096, so the pair is split for
  // a reader that takes 4096 bytes at a time.
  const std::string long_line(4095, 'x');
  // Every CR is dropped, not just one before an LF, and 0x1A ends the text wherever it stands,
  // even with more lines behind it. A line that does not fit comes in pieces: with size 4, "abc\n"
  // gives "abc" and then "\n" alone. The literal "ab\x1A" "cd" is in two parts because c and d are
  // hex digits and would otherwise join the escape.
  const ReadCase cases[] = {
      {"one\r\ntwo\r\n", 80, {"one\n", "two\n"}},
      {"lone\rcr\n", 80, {"lonecr\n"}},
      {"\r\r\n\r", 80, {"\n"}},
      {"unix\nend", 80, {"unix\n", "end"}},
      {"ab\x1A" "cd\r\nef\n", 80, {"ab"}},
      {"line\r\n\x1A\r\nmore\r\n", 80, {"line\n"}},
      {"\x1A", 80, {}},
      {"", 80, {}},
      {"abcdefg\r\n", 4, {"abc", "def", "g\n"}},
      {"abc\n", 4, {"abc", "\n"}},
      {"a\0b\r\n"s, 80, {"a\0b\n"s}},
      {"\x80\xfe\xff\r\n", 80, {"\x80\xfe\xff\n"}},
      {long_line + "\r\n" + "next\r\n", 8192, {long_line + "\n", "next\n"}},  // CR LF across reads
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 40)));
    make("read.txt", c.bytes);
    pc::TextFile* file = pc::open_text(path("read.txt").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<char> buffer(c.size);
    for (const std::string& line : c.lines) {
      // The filler is not zero, so the NUL found behind the line must have been written by
      // read_line.
      std::fill(buffer.begin(), buffer.end(), '\x55');
      ASSERT_EQ(pc::read_line(buffer.data(), c.size, file), buffer.data());
      // Compared by length, because a line may hold NUL bytes of its own, where a C string
      // comparison would stop.
      EXPECT_EQ(std::string(buffer.data(), line.size()), line);
      EXPECT_EQ(buffer[line.size()], '\0');
    }
    EXPECT_EQ(pc::read_line(buffer.data(), c.size, file), nullptr);
    EXPECT_EQ(pc::read_line(buffer.data(), c.size, file), nullptr);  // and stays ended
    EXPECT_TRUE(pc::close_text(file));
  }
}

// ---- writing ----------------------------------------------------------------------------

TEST_F(DosFiles, WritesLineFeedAsCrLf) {
  // Each LF gets a CR in front, even where the text has one already, so "\r\n" becomes "\r\r\n".
  // 0x1A is written like any other byte, although it ends a text when read.
  struct WriteCase {
    const char* text;
    std::string bytes;
  } const cases[] = {
      {"a\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"\r\n", "\r\r\n"},
      {"\x80\xff\x1A", "\x80\xff\x1A"},
      {"", ""},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Mode "w" empties what the case before left in the same file.
    pc::TextFile* file = pc::open_text(path("write.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(pc::write_text(c.text, file));
    EXPECT_TRUE(pc::flush_text(file));
    EXPECT_EQ(contents("write.txt"), c.bytes);  // flushed data is in the file already
    EXPECT_TRUE(pc::close_text(file));
  }
  // Single characters get the same LF translation. A NUL can be written only this way, since it
  // would end the string given to write_text.
  pc::TextFile* file = pc::open_text(path("write.txt").c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(pc::write_char('x', file));
  EXPECT_TRUE(pc::write_char('\n', file));
  EXPECT_TRUE(pc::write_char(0, file));
  EXPECT_TRUE(pc::close_text(file));
  EXPECT_EQ(contents("write.txt"), "x\r\n\0"s);
}

TEST_F(DosFiles, AppendsAndTruncates) {
  make("log.txt", "old\r\n");
  pc::TextFile* file = pc::open_text(path("log.txt").c_str(), "a");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(pc::write_text("new\n", file));
  EXPECT_TRUE(pc::close_text(file));
  EXPECT_EQ(contents("log.txt"), "old\r\nnew\r\n");

  // Opening with "w" is enough to empty the file; nothing has to be written.
  file = pc::open_text(path("log.txt").c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(pc::close_text(file));
  EXPECT_EQ(contents("log.txt"), "");
}

// ---- names and modes --------------------------------------------------------------------

TEST_F(DosFiles, OpensNamesCaseInsensitively) {
  make("rtty1.txt", "hello\r\n");
  make_dir("Logs");
  pc::TextFile* file = pc::open_text(path("RTTY1.TXT").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char line[16];
  ASSERT_NE(pc::read_line(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "hello\n");
  EXPECT_TRUE(pc::close_text(file));

  // An existing file in another case is written, not a second one made.
  file = pc::open_text(path("Rtty1.Txt").c_str(), "a");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(pc::write_text("more\n", file));
  EXPECT_TRUE(pc::close_text(file));
  EXPECT_EQ(contents("rtty1.txt"), "hello\r\nmore\r\n");

  // A new file keeps its name as given, inside a directory found in another case.
  file = pc::open_text(path("LOGS/New.LOG").c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(pc::close_text(file));
  EXPECT_EQ(entries(), (std::set<std::string>{"Logs", "rtty1.txt"}));
  EXPECT_EQ(entries("Logs"), std::set<std::string>{"New.LOG"});

  EXPECT_EQ(pc::open_text(path("missing.txt").c_str(), "r"), nullptr);
  // Opening for writing makes a file but not the directory it would lie in.
  EXPECT_EQ(pc::open_text(path("nodir/new.txt").c_str(), "w"), nullptr);
}

// "Abc.TXT" matches neither file exactly, so the first in byte order is taken: 'A' (0x41) sorts
// before 'a' (0x61), which gives ABC.txt. The two files can exist side by side only on a
// case-sensitive file system.
TEST_F(DosFiles, PrefersExactNameThenFirstSorted) {
  make("abc.txt", "lower\n");
  make("ABC.txt", "upper\n");
  const struct {
    const char* name;
    const char* line;
  } cases[] = {{"abc.txt", "lower\n"}, {"ABC.txt", "upper\n"}, {"Abc.TXT", "upper\n"}};
  for (const auto& c : cases) {
    pc::TextFile* file = pc::open_text(path(c.name).c_str(), "r");
    ASSERT_NE(file, nullptr) << c.name;
    char line[16];
    ASSERT_NE(pc::read_line(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, c.line) << c.name;
    EXPECT_TRUE(pc::close_text(file));
  }
}

// Mode "x" refuses a name that exists in any case, and the contents check shows that the refusal
// leaves the old file as it was. The file made here as RTTY2.TXT then blocks rtty2.txt in the same
// way.
TEST_F(DosFiles, CreatesExclusively) {
  make("rtty1.txt", "keep\r\n");
  EXPECT_EQ(pc::open_text(path("rtty1.txt").c_str(), "x"), nullptr);
  EXPECT_EQ(pc::open_text(path("RTTY1.TXT").c_str(), "x"), nullptr);
  EXPECT_EQ(contents("rtty1.txt"), "keep\r\n");
  pc::TextFile* file = pc::open_text(path("RTTY2.TXT").c_str(), "x");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(pc::close_text(file));
  EXPECT_EQ(pc::open_text(path("rtty2.txt").c_str(), "x"), nullptr);
  EXPECT_EQ(entries(), (std::set<std::string>{"RTTY2.TXT", "rtty1.txt"}));
}

TEST_F(DosFiles, RefusesDirectoriesAndBadModes) {
  make_dir("logs");
  make("file.txt", "");
  // file.txt exists and is a regular file, so only the mode can be the reason for refusing it. A
  // "t" after the "r" is accepted, as the open below shows.
  const struct {
    const char* name;
    const char* mode;
  } cases[] = {{"logs", "r"}, {"LOGS", "r"}, {"logs", "w"}, {"LOGS", "a"}, {"logs", "x"},
               {"file.txt", "rb"}, {"file.txt", "r+"}, {"file.txt", ""}, {"file.txt", "q"}};
  for (const auto& c : cases) {
    EXPECT_EQ(pc::open_text(path(c.name).c_str(), c.mode), nullptr) << c.name << " " << c.mode;
  }
  pc::TextFile* file = pc::open_text(path("file.txt").c_str(), "rt");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(pc::close_text(file));
}

// All eight places must be free at the start, so a file left open by an earlier test in the same
// process would make this one fail.
TEST_F(DosFiles, PoolOfEightFiles) {
  pc::TextFile* files[8];
  for (int i = 0; i < 8; ++i) {
    files[i] = pc::open_text(path("f" + std::to_string(i)).c_str(), "w");
    ASSERT_NE(files[i], nullptr) << i;
  }
  EXPECT_EQ(pc::open_text(path("f8").c_str(), "w"), nullptr);
  EXPECT_TRUE(pc::close_text(files[3]));
  // The name refused a moment ago opens now, because closing files[3] gave a place back.
  files[3] = pc::open_text(path("f8").c_str(), "w");
  EXPECT_NE(files[3], nullptr);
  for (pc::TextFile* file : files) EXPECT_TRUE(pc::close_text(file));
  EXPECT_FALSE(pc::close_text(files[0]));  // closed already
}

// A file-size limit refuses a write past its byte, as a full disk refuses one past its last
// block; the signal it would send is ignored, as the program ignores it.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered: a process without privileges could not raise the hard limit
  // again. The limit holds for every file the process writes while the object lives, not just the
  // one being tested.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal does; the other way round, a write in between could
    // meet the low limit with the default action, which ends the process.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_signal_);
  }

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = SIG_DFL;
};

TEST_F(DosFiles, ReportsWriteErrors) {
  // Sixteen bytes are the 13 of "buffered line", its CR and LF, and the "a" of the next line,
  // which is what the file holds after the failed flush.
  FileSizeLimit limit(16);
  pc::TextFile* file = pc::open_text(path("FULL").c_str(), "w");
  ASSERT_NE(file, nullptr);
  // This succeeds because the text is still in the buffer; the limit is met only when the flush
  // writes it out.
  EXPECT_TRUE(pc::write_text("buffered line\nand more\n", file));
  EXPECT_FALSE(pc::flush_text(file));
  EXPECT_FALSE(pc::write_char('x', file));  // the failure stays
  EXPECT_FALSE(pc::close_text(file));
  EXPECT_EQ(contents("FULL"), "buffered line\r\na");  // what was written before stays

  // Without an explicit flush the error shows while writing a lot, and at the close.
  file = pc::open_text(path("full").c_str(), "w");
  ASSERT_NE(file, nullptr);
  bool ok = true;
  // The loop ends at the first refused character. The buffer must fill within 10000 characters for
  // the error to show here.
  for (int i = 0; i < 10000 && ok; ++i) ok = pc::write_char('y', file);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(pc::close_text(file));

  file = pc::open_text(path("full").c_str(), "w");
  ASSERT_NE(file, nullptr);
  // 25 characters fit in the buffer but not under the limit of 16, so the close is the first call
  // that can report the failure.
  EXPECT_TRUE(pc::write_text("unflushed, past the limit", file));
  EXPECT_FALSE(pc::close_text(file));
}

// A message file, the settings file or a log that is a FIFO, a device or a directory is
// missing: none opens, none waits (a FIFO without a writer would block an open), and none is
// replaced or changed.
TEST_F(DosFiles, OpensOnlyRegularFiles) {
  make_dir("rtty0.txt");
  ASSERT_EQ(mkfifo(path("rtty1.txt").c_str(), 0644), 0);
  // The links show that the target decides and not the link: one leads to a device, the next to
  // the FIFO, and rtty4.txt below to a regular file, which does open.
  ASSERT_EQ(symlink("/dev/zero", path("rtty2.txt").c_str()), 0);
  ASSERT_EQ(symlink(path("rtty1.txt").c_str(), path("rtty3.txt").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", path("27010100.log").c_str()), 0);
  make("real.txt", "text\r\n");
  ASSERT_EQ(symlink(path("real.txt").c_str(), path("rtty4.txt").c_str()), 0);
  // Asked for in upper case, so the names go through the case-insensitive lookup before they are
  // refused.
  const char* const special[] = {"RTTY0.TXT", "RTTY1.TXT", "RTTY2.TXT", "RTTY3.TXT",
                                 "27010100.LOG"};
  for (const char* name : special) {
    for (const char* mode : {"r", "w", "a", "x"}) {
      EXPECT_EQ(pc::open_text(path(name).c_str(), mode), nullptr) << name << " " << mode;
    }
  }
  struct stat status;
  // lstat does not follow links, so this sees the entry itself: still the FIFO, not a regular file
  // put in its place.
  ASSERT_EQ(lstat(path("rtty1.txt").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(entries(), (std::set<std::string>{"27010100.log", "real.txt", "rtty0.txt",
                                              "rtty1.txt", "rtty2.txt", "rtty3.txt",
                                              "rtty4.txt"}));
  // A link to a regular file is that file.
  pc::TextFile* file = pc::open_text(path("RTTY4.TXT").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char line[16];
  EXPECT_STREQ(pc::read_line(line, sizeof line, file), "text\n");
  EXPECT_TRUE(pc::close_text(file));
}

// ---- wildcards --------------------------------------------------------------------------

TEST(DosNames, MatchesWildcards) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*", "anything.log", true},      {"*", "README", true},
      {"*.*", "anything.log", true},    {"*.*", "README", true},
      {"*.*", ".hidden", true},         {"*.LOG", "241201.log", true},
      {"*.LOG", "241201.txt", false},   {"*.LOG", "log", false},
      {"2412??.LOG", "241201.LOG", true}, {"2412??.LOG", "2412.log", true},
      {"2412??.LOG", "24120.Log", true}, {"2412??.LOG", "2412010.LOG", false},
      {"2412??.LOG", "241301.LOG", false}, {"AB??", "AB", true},
      {"AB??", "ABC", true},            {"AB??", "ABCD", true},
      {"AB??", "ABCDE", false},         {"AB??", "AB.TXT", false},
      {"A?C", "ABC", true},             {"A?C", "AC", false},
      {"A?*", "A", true},               {"A*Z", "ABC", true},  // after "*" nothing counts
      {"README", "readme", true},       {"README", "readme.txt", false},
      {"*.", "readme", true},           {"*.", "readme.txt", false},
      {"*.T?T", "a.txt", true},         {"*.T?T", "a.tt", false},
      {"*.TX?", "a.tx", true},          {"a.b.*", "A.B.C", true},
      {"*.c", "a.b.c", true},           {"a.*", "a.b.c", false},
      {"LONGFILENAME.*", "longfilename.text", true},
      {"LONGFILE.*", "longfilename.text", false},
      {"\xe9t\xe9.txt", "\xe9t\xe9.TXT", true}, {"\xc9.txt", "\xe9.txt", false},
      {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::dos::matches_pattern(c.pattern, c.name), c.matches)
        << c.pattern << " vs " << c.name;
  }
}

// ---- directory search -------------------------------------------------------------------

TEST_F(DosFiles, FindsMatchingRegularFiles) {
  for (const char* name : {"241201.LOG", "241202.log", "241231.Log", "2412.LOG", "241301.LOG",
                           "notes.txt", "README"}) {
    make(name, "");
  }
  make_dir("241299.LOG");  // a directory is never found
  make_dir("Logs");
  make("Logs/a.log", "");
  // A relative target is resolved from the link's own directory, so this reaches the notes.txt
  // made above.
  ASSERT_EQ(symlink("notes.txt", path("link.txt").c_str()), 0);  // to a regular file
  ASSERT_EQ(symlink("nowhere", path("dangling.txt").c_str()), 0);

  using Names = std::set<std::string>;
  const struct {
    std::string pattern;
    Names names;
  } cases[] = {
      {"2412??.LOG", {"241201.LOG", "241202.log", "241231.Log", "2412.LOG"}},
      {"*", {"241201.LOG", "241202.log", "241231.Log", "2412.LOG", "241301.LOG", "notes.txt",
             "README", "link.txt"}},
      {"*.TXT", {"notes.txt", "link.txt"}},
      {"readme", {"README"}},
      {"*.", {"README"}},
      {"nothing*.zz", {}},
      {"LOGS/*.LOG", {"a.log"}},
      {"logs/*.*", {"a.log"}},
      {"missing/*.*", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(found(path(c.pattern)), c.names) << c.pattern;

  // A pattern without a directory searches the current one.
  char cwd[4096];
  // The current directory belongs to the whole process, so it is put back before the fixture
  // removes the temporary one. The checks in between are EXPECTs, which do not return early and
  // skip that.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(found("*.txt"), (Names{"notes.txt", "link.txt"}));
  EXPECT_EQ(found("Logs/A.LOG"), Names{"a.log"});
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(DosFiles, SearchHoldsNoResource) {
  for (int i = 0; i < 20; ++i) make("f" + std::to_string(i) + ".dat", "");
  const int before = open_descriptors();
  pc::FileSearch search;
  ASSERT_TRUE(pc::find_first(path("*.DAT").c_str(), search));
  ASSERT_TRUE(pc::find_next(search));
  EXPECT_EQ(open_descriptors(), before);  // abandoned here: nothing to release
  pc::FileSearch copy = search;           // and a copy continues where it was
  std::set<std::string> rest, rest_again;
  while (pc::find_next(search)) rest.insert(search.name);
  while (pc::find_next(copy)) rest_again.insert(copy.name);
  // Twenty files less the one from find_first and the one from find_next.
  EXPECT_EQ(rest.size(), 18u);
  EXPECT_EQ(rest, rest_again);
  EXPECT_FALSE(pc::find_first(std::string(300, 'a').c_str(), search));  // pattern too long
}

// A record goes to the end of the file whole, with the header only into a file that is new or
// empty, or not at all.
TEST_F(DosFiles, AppendsRecordsWholeOrNotAtAll) {
  const std::string log = path("QSO.ADI");
  // Compared again after the successful calls and after the failed ones: append_record may leave
  // no descriptor open either way.
  const int before = open_descriptors();
  EXPECT_TRUE(pc::append_record(log.c_str(), "head\r\n", "one\r\n"));
  // The other spelling reaches the same file, which is no longer empty, so the header is not
  // written again.
  EXPECT_TRUE(pc::append_record(path("qso.adi").c_str(), "head\r\n", "two\r\n"));
  EXPECT_EQ(contents("QSO.ADI"), "head\r\none\r\ntwo\r\n");
  make("empty.adi", "");
  EXPECT_TRUE(pc::append_record(path("EMPTY.ADI").c_str(), "head\r\n", "one\r\n"));
  EXPECT_EQ(contents("empty.adi"), "head\r\none\r\n");
  EXPECT_EQ(open_descriptors(), before);

  make_dir("LOGS.ADI");
  EXPECT_FALSE(pc::append_record(path("LOGS.ADI").c_str(), "head\r\n", "one\r\n"));
  // A FIFO without a reader would keep the open waiting.
  ASSERT_EQ(mkfifo(path("PIPE.ADI").c_str(), 0644), 0);
  EXPECT_FALSE(pc::append_record(path("PIPE.ADI").c_str(), "head\r\n", "one\r\n"));
  EXPECT_FALSE(pc::append_record(path("NOWHERE/QSO.ADI").c_str(), "head\r\n", "one\r\n"));

  // A full disk stops the write part-way through the record.
  const std::string before_full = contents("QSO.ADI");
  // Declared outside the block so that the limit is lifted before the checks run; a failure report
  // going to a file would otherwise meet it too.
  bool written;
  {
    // Three of the seven bytes of "three\r\n" fit. The file must still end up as it was, so the
    // part already written has to be taken back.
    FileSizeLimit limit(before_full.size() + 3);
    written = pc::append_record(log.c_str(), "head\r\n", "three\r\n");
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(contents("QSO.ADI"), before_full);
  EXPECT_EQ(open_descriptors(), before);
}

// Two copies of the program logging into one new file at once, and a crowd of them appending:
// one header, every record whole, none lost.
TEST_F(DosFiles, ProcessesAppendingAtOnceShareTheFile) {
  struct Round {
    int processes;
    int records;  // each
    int attempts;
  };
  // Repeated, because a race does not show on every attempt. The last round has 16 processes with
  // 20 records each, 320 in one file.
  for (const Round& round : {Round{2, 1, 20}, Round{16, 1, 5}, Round{16, 20, 2}}) {
    for (int attempt = 0; attempt < round.attempts; ++attempt) {
      const std::string log = path("RACE.ADI");
      // Each attempt starts without the file, so that the processes also compete to write the
      // header.
      remove(log.c_str());
      // The pipe is the starting signal: each child blocks in read until no process holds the
      // write end any more.
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      std::vector<pid_t> children;
      for (int p = 0; p < round.processes; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          char go;
          // The child inherited a write end of its own; with that still open the read would never
          // see the end of the pipe.
          close(ready[1]);
          bool ok = read(ready[0], &go, 1) == 0;  // all start when the pipe closes
          // Counting from 100 keeps the number at three digits, so every record is 20 bytes long
          // and the check below can step through the file.
          std::string record = "<CALL:4>P" + std::to_string(100 + p) + " <EOR>\r\n";
          for (int r = 0; r < round.records && ok; ++r) {
            ok = pc::append_record(log.c_str(), "head\r\n<EOH>\r\n", record.c_str());
          }
          // _exit skips destructors and the flushing of inherited stdio buffers; a child leaving
          // the normal way could remove the directory that the others are still using.
          _exit(ok ? 0 : 1);
        }
        children.push_back(child);
      }
      close(ready[0]);
      // With the parent's write end closed, the children start as soon as the last of them has
      // closed its copy.
      close(ready[1]);
      // The file is read only after every child has ended, so no append is still under way.
      for (pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
      const std::string text = contents("RACE.ADI");
      const std::string header = "head\r\n<EOH>\r\n";
      ASSERT_EQ(text.compare(0, header.size(), header), 0) << round.processes;
      std::vector<int> per_process(static_cast<std::size_t>(round.processes), 0);
      std::size_t at = header.size();
      bool whole = true;
      // Walks the file in steps of one record. A second header, a torn record or a mixed one does
      // not fit the pattern and stops the walk.
      while (at < text.size() && whole) {
        const std::size_t length = std::string("<CALL:4>P100 <EOR>\r\n").size();
        const std::string record = text.substr(at, length);
        whole = record.size() == length && record.compare(0, 9, "<CALL:4>P") == 0 &&
                record.compare(12, 9, " <EOR>\r\n") == 0;
        // The three digits at offset 9 lead back to the process: 115 counts for index 15.
        if (whole) ++per_process[static_cast<std::size_t>(std::stoi(record.substr(9, 3)) - 100)];
        at += length;
      }
      EXPECT_TRUE(whole) << round.processes << " processes: a broken record at " << at;
      // Equal counts mean that no record was lost and none was written twice.
      for (int count : per_process) EXPECT_EQ(count, round.records) << round.processes;
    }
  }
}

}  // namespace
