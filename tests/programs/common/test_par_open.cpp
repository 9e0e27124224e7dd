// Parameter files opened for reading, and for update only where a write-back key asks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "par_open.h"
#include "testsupport.h"

namespace {

// Whether f takes a write (a stream opened for reading refuses it).
bool writable(FILE* f) {
  std::rewind(f);
  return std::fputs("x", f) >= 0 && std::fflush(f) == 0;
}

TEST(ParOpen, ReadOnlyUnlessAWriteBackKeyIsOn) {
  vadtest::TempDir dir;
  const struct {
    const char* text;
    bool update;
  } cases[] = {
      {"VadDet.Update.Write = No\nGainCtrl.UpdateWrite = No\n", false},
      {"Ohrwerk.Device = FileNIST\n", false},
      {"VadDet.Update.Write = yes\n", false},  // no CParBool reads that as on
      {"VadDet.Update.Write = Yes\n", true},
      {"LineNorm.UpdateWrite = Yes\n", true},
      {"GainCtrl.UpdateWrite = No\nGainCtrl.UpdateWrite = Yes\n", false},  // the first entry counts
      {"GainCtrl.UpdateWrite=Yes\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = dir.file("p.cfg");
    vadtest::writeFile(path, c.text);
    FILE* f = nullptr;
    EXPECT_EQ(vadtest::captureStderr([&] { f = OpenParameterFile(path, "prog", 12, "can't open cfg-file:"); }), "");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(writable(f));
    std::clearerr(f);
    int r = -1;
    EXPECT_EQ(vadtest::captureStderr(
                  [&] { r = OpenForWriteBack(f, path, kOhrwerkWriteBackKeys, "prog", 12, "can't open cfg-file:"); }),
              "");
    EXPECT_EQ(r, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(writable(f), c.update);
    std::fclose(f);
  }
}

TEST(ParOpen, UnreadableFilesAreReportedByTheirProgram) {
  vadtest::TempDir dir;
  for (const std::string& path : {dir.file("none.cfg"), dir.path()}) {
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(vadtest::captureStderr([&] { f = OpenParameterFile(path, "prog", 12, "can't open cfg-file:"); }),
              "ERROR prog          12, can't open cfg-file: " + path + "\n");
    EXPECT_EQ(f, nullptr);
  }
}

}  // namespace
