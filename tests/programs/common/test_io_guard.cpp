#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chan_labels.h"
#include "io_guard.h"
#include "out_names.h"
#include "testsupport.h"

TEST(progcommon_IoGuard, ResolveFollowsTheFileSystem) {
  vadtest::TempDir dir;
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0755));
  ASSERT_EQ(0, ::symlink(dir.file("sub").c_str(), dir.file("link").c_str()));
  std::string real = ResolvePath(dir.file("sub/a.pfile"));
  EXPECT_EQ(real, ResolvePath(dir.file("link/a.pfile")));
  EXPECT_EQ(real, ResolvePath(dir.file("sub/./a.pfile")));
  EXPECT_EQ(real, ResolvePath(dir.file("sub//a.pfile")));
  EXPECT_EQ(real, ResolvePath(dir.file("sub/../sub/a.pfile")));
  // a directory that does not exist is normalised by text
  EXPECT_EQ(ResolvePath(dir.file("none/b")), ResolvePath(dir.file("none/x/../b")));
  EXPECT_NE(real, ResolvePath(dir.file("sub/b.pfile")));
  // a link in the last part is followed once it exists
  vadtest::writeFile(dir.file("sub/a.pfile"), "x");
  ASSERT_EQ(0, ::symlink(dir.file("sub/a.pfile").c_str(), dir.file("alias").c_str()));
  EXPECT_EQ(real, ResolvePath(dir.file("alias")));
}

TEST(progcommon_IoGuard, CollisionsAmongOutputsAndWithInputs) {
  vadtest::TempDir dir;
  const std::string a = dir.file("a.wav"), b = dir.file("b.wav");
  vadtest::writeFile(a, "A");
  vadtest::writeFile(b, "B");
  ASSERT_EQ(0, ::symlink(b.c_str(), dir.file("soft").c_str()));
  ASSERT_EQ(0, ::link(b.c_str(), dir.file("hard").c_str()));
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0755));
  ASSERT_EQ(0, ::symlink("sub/later", dir.file("dangling").c_str()));  // writing through it creates sub/later
  struct {
    std::vector<std::string> outs, ins;
    long bad;
    std::string other;
  } cases[] = {
      {{dir.file("a.pfile"), dir.file("a.pflab")}, {a, b}, -1, ""},
      {{dir.file("o"), dir.file("sub/../o")}, {a}, 1, dir.file("o")},       // two outputs, one file
      {{dir.file("o"), dir.file("sub/../b.wav")}, {a, b}, 1, b},           // ".."
      {{dir.file("./a.wav")}, {a, b}, 0, a},                                // "."
      {{dir.file("soft")}, {a, b}, 0, b},                                   // a link to an input
      {{dir.file("hard")}, {a, b}, 0, b},                                   // a second name of an input
      {{dir.file("sub/later"), dir.file("dangling")}, {a}, 1, dir.file("sub/later")},  // a link to an output
      {{dir.file("o")}, {a, dir.file("./a.wav")}, -1, ""},                  // one input named twice
      {{"/dev/null", "/dev/null"}, {a}, -1, ""},                            // no regular file, never truncated
  };
  for (const auto& c : cases) {
    std::string other;
    EXPECT_EQ(c.bad, FindOutputCollision(c.outs, c.ins, &other)) << c.outs.back();
    if (c.bad >= 0) {
      EXPECT_EQ(c.other, other) << c.outs.back();
    }
  }
  // vadfit's rule makes the outputs of two signals in one directory one file
  std::vector<std::string> outs{FitOutName("meet.chan1.wav", "pfile"), FitOutName("meet.chan2.wav", "pfile")};
  EXPECT_EQ(1, FindOutputCollision(outs, {}));
  // ...but two directories named alike keep their outputs apart
  EXPECT_EQ(-1, FindOutputCollision({FitOutName("run.v1/rec.sph", "correl"), FitOutName("run.v2/rec.sph", "correl")}, {}));
}

TEST(progcommon_IoGuard, RefusalNamesBothFiles) {
  vadtest::TempDir dir;
  const std::string in = dir.file("mix.sph");
  vadtest::writeFile(in, "bytes");
  int rc = 0;
  std::string err = vadtest::captureStderr([&] { rc = RefuseSharedFiles("mod", 7, {dir.file("x"), in}, {in}); });
  EXPECT_EQ(-1, rc);
  EXPECT_EQ("ERROR mod            7, two files would be one: '" + in + "' and '" + in + "'\n", err);
  EXPECT_EQ("bytes", vadtest::readFile(in));
  EXPECT_FALSE(vadtest::fileExists(dir.file("x")));
}

TEST(progcommon_IoGuard, UncreatableOutputsAreFoundWithoutCreatingAny) {
  vadtest::TempDir dir;
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0755));
  const std::string ok = dir.file("new");
  struct {
    std::string name;
    int err;
  } cases[] = {{dir.file("nodir/x"), ENOENT}, {dir.file("sub"), EISDIR}};
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(1, FindUncreatable({ok, c.name})) << c.name;
    EXPECT_EQ(c.err, errno) << c.name;
  }
  EXPECT_EQ(-1, FindUncreatable({ok, dir.file("sub/y"), "/dev/full"}));
  EXPECT_FALSE(vadtest::fileExists(ok));
}

TEST(progcommon_IoGuard, DirectoriesAreNoInputs) {
  vadtest::TempDir dir;
  errno = 0;
  EXPECT_EQ(nullptr, OpenInputFile(dir.path(), "r"));
  EXPECT_EQ(EISDIR, errno);
  vadtest::writeFile(dir.file("f"), "x");
  FILE* f = OpenInputFile(dir.file("f"), "r");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
}

// framedump and vadfit open their label files through this: a directory among
// them counts as a file that cannot be opened.
TEST(progcommon_IoGuard, LabelFilesThatAreDirectories) {
  vadtest::TempDir dir;
  vadtest::writeFile(dir.file("a.lab"), "??? 0 9 sil;\n");
  CChannelLabels labels;
  EXPECT_EQ(1, labels.openFiles({dir.file("a.lab"), dir.path()}));
}
