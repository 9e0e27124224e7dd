#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "out_names.h"
#include "testsupport.h"

TEST(framedump_OutNames, DumpNamesKeepTheWholeSignalArgument) {
  EXPECT_EQ("train/rec/chan1.wav.pfile", DumpOutName("train", "rec/chan1.wav", "pfile"));
  EXPECT_EQ("train/rec/chan1.wav.pflab", DumpOutName("train", "rec/chan1.wav", "pflab"));
  EXPECT_EQ("o/meet.chan1.wav.x", DumpOutName("o", "meet.chan1.wav", "x"));
}

TEST(framedump_OutNames, FitNamesCutAtTheFirstDot) {
  EXPECT_EQ("rec/chan1.pfile", FitOutName("rec/chan1.wav", "pfile"));
  EXPECT_EQ("meet.pflab", FitOutName("meet.chan1.wav", "pflab"));
  EXPECT_EQ("../rec/a.pfile", FitOutName("../rec/a.wav", "pfile"));  // leading dots skipped
  EXPECT_EQ("./x.pfile", FitOutName("./x.y.z", "pfile"));
  EXPECT_EQ("noext.pfile", FitOutName("noext", "pfile"));
  EXPECT_EQ("rec.pfile", FitOutName("rec.d/chan1.wav", "pfile"));  // the first dot, wherever it is
}

TEST(framedump_OutNames, ResolveFollowsTheFileSystem) {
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
}

TEST(framedump_OutNames, CollisionsAmongOutputsAndWithInputs) {
  std::string other;
  // vadfit's rule makes these two one file
  std::vector<std::string> outs{FitOutName("meet.chan1.wav", "pfile"), FitOutName("meet.chan2.wav", "pfile")};
  EXPECT_EQ(1, FindOutputCollision(outs, {}, &other));
  EXPECT_EQ("meet.pfile", other);

  EXPECT_EQ(-1, FindOutputCollision({"a.pfile", "a.pflab", "b.pfile"}, {"a.wav", "b.wav"}));
  // an output that would truncate an input
  EXPECT_EQ(1, FindOutputCollision({"a.pfile", "x/../b.wav"}, {"a.wav", "b.wav"}, &other));
  EXPECT_EQ("b.wav", other);
  // the same input named twice is no collision
  EXPECT_EQ(-1, FindOutputCollision({"o"}, {"a", "./a"}));
}
