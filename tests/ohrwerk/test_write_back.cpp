// Whether a parameter file asks a component for a write-back, as the programs
// ask it before they open the file for update.
#include "write_back.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testsupport.h"

namespace {

TEST(WriteBack, TheFirstKeyOnOfTheComponentsAsked) {
  vadtest::TempDir dir;
  const struct {
    const char* text;
    const char* preprocessor;  // the key asking of the preprocessor's three, or null
    const char* detector;      // of the detector's alone
  } cases[] = {
      {"Ohrwerk.Device = FileNIST\n", nullptr, nullptr},
      {"VadDet.Update.Write = No\nLineNorm.UpdateWrite = No\nGainCtrl.UpdateWrite = No\n", nullptr, nullptr},
      {"VadDet.Update.Write = Yes\n", "VadDet.Update.Write", "VadDet.Update.Write"},
      {"LineNorm.UpdateWrite = Yes\n", "LineNorm.UpdateWrite", nullptr},
      {"GainCtrl.UpdateWrite = Yes\n", "GainCtrl.UpdateWrite", nullptr},
      // Asked in the order detector, compensation, gain control, whatever the file's order.
      {"GainCtrl.UpdateWrite = Yes\nLineNorm.UpdateWrite = Yes\n", "LineNorm.UpdateWrite", nullptr},
      {"GainCtrl.UpdateWrite = Yes\nVadDet.Update.Write = Yes\n", "VadDet.Update.Write", "VadDet.Update.Write"},
      {"VadDet.Update.Write = yes\n", nullptr, nullptr},  // no CParBool reads that as on
      {"VadDet.Update.Write = No\nVadDet.Update.Write = Yes\n", nullptr, nullptr},  // the first entry counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = dir.file("p.cfg");
    vadtest::writeFile(path, c.text);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string err = vadtest::captureStderr([&] {
      const char* asked = AskedWriteBack(f, kOhrwerkWriteBackKeys);
      EXPECT_EQ(std::string(asked ? asked : "-"), std::string(c.preprocessor ? c.preprocessor : "-"));
      asked = AskedWriteBack(f, kDetectorWriteBackKeys);
      EXPECT_EQ(std::string(asked ? asked : "-"), std::string(c.detector ? c.detector : "-"));
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
  }
  EXPECT_EQ(AskedWriteBack(nullptr, kOhrwerkWriteBackKeys), nullptr);
}

}  // namespace
