// The controlled run and the folder image that the tests of unfinished runs use.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "controlled_run.h"
#include "testsupport.h"

namespace {

TEST(ControlledRun, SignalAfterALineAndFileSizeLimit) {
  vadtest::RunControl ctl;
  // The expected stderr holds both "not yet" and "ready now", so the signal comes only after the
  // line that starts with "ready".
  ctl.SignalAfter = "ready";
  ctl.Signal = SIGTERM;
  // The shell waits for ever after its line: only the signal ends it.
  vadtest::ControlledRun r = vadtest::runControlled(
      "/bin/sh", {"-c", "echo out; echo not yet >&2; echo ready now >&2; exec sleep 600"}, "", ctl);
  EXPECT_TRUE(r.signalled);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, SIGTERM);
  // A run ended by a signal reports status -1 rather than an exit code.
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "not yet\nready now\n");
  EXPECT_EQ(vadtest::lastLine(r.err), "ready now");

  vadtest::TempDir dir;
  vadtest::RunControl small;
  small.FileSizeLimit = 1000;
  // The shell's status is 0 because echo runs last. The $? it prints is head's status, which is
  // not 0 once the write past 1000 bytes fails.
  r = vadtest::runControlled("/bin/sh", {"-c", "head -c 5000 /dev/zero > big; echo $? >&2"}, dir.path(), small);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(vadtest::lastLine(r.err), "0") << "the write past the limit fails";
  // Exactly the limit's worth of bytes reaches the file.
  EXPECT_EQ(vadtest::readFile(dir.file("big")).size(), 1000u);
}

TEST(ControlledRun, FolderImageShowsEveryKindOfEntry) {
  vadtest::TempDir dir;
  vadtest::writeFile(dir.file(".hidden"), "h");
  // An explicit chmod makes the recorded mode independent of the umask.
  ASSERT_EQ(0, ::chmod(dir.file(".hidden").c_str(), 0644));
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0755));
  vadtest::writeFile(dir.file("sub/f"), "bytes");
  ASSERT_EQ(0, ::chmod(dir.file("sub/f").c_str(), 0600));
  // The image records the link's target text without following the link.
  ASSERT_EQ(0, ::symlink("/dev/full", dir.file("link").c_str()));
  ASSERT_EQ(0, ::mkfifo(dir.file("pipe").c_str(), 0644));
  const auto image = vadtest::folderImage(dir.path());
  // Five entries are expected: .hidden, sub, sub/f, link and pipe. The directory itself is not
  // counted.
  EXPECT_EQ(image.size(), 5u);
  EXPECT_EQ(image.at(".hidden"), "file 0644\nh");
  EXPECT_EQ(image.at("sub"), "dir");
  EXPECT_EQ(image.at("sub/f"), "file 0600\nbytes");
  EXPECT_EQ(image.at("link"), "link /dev/full");
  EXPECT_EQ(image.at("pipe"), "fifo");
  vadtest::writeFile(dir.file("sub/f"), "other");
  vadtest::writeFile(dir.file("new"), "");
  ::unlink(dir.file("pipe").c_str());
  // The expected list puts removed entries first, then changed entries, then added ones, each
  // tagged in parentheses.
  EXPECT_EQ(vadtest::changedEntries(image, dir.path()),
            (std::vector<std::string>{"pipe (gone)", "sub/f (changed)", "new (added)"}));
}

}  // namespace
