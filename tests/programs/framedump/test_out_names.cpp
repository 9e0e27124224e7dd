/*
 * Checks the two ways framedump names its output files. Dump names join the output directory, the
 * whole signal argument and the extension. Fit names keep the signal's directory path whole, cut
 * the file name at its first dot after any leading dots, then append the extension.
 */
#include <string>

#include <gtest/gtest.h>

#include "out_names.h"

TEST(framedump_OutNames, DumpNamesKeepTheWholeSignalArgument) {
  EXPECT_EQ("train/rec/chan1.wav.pfile", DumpOutName("train", "rec/chan1.wav", "pfile"));
  EXPECT_EQ("train/rec/chan1.wav.pflab", DumpOutName("train", "rec/chan1.wav", "pflab"));
  // Dots inside the signal name stay, since the argument is appended unchanged.
  EXPECT_EQ("o/meet.chan1.wav.x", DumpOutName("o", "meet.chan1.wav", "x"));
}

TEST(framedump_OutNames, FitNamesCutTheFileNameAtItsFirstDot) {
  EXPECT_EQ("rec/chan1.pfile", FitOutName("rec/chan1.wav", "pfile"));
  EXPECT_EQ("meet.pflab", FitOutName("meet.chan1.wav", "pflab"));
  EXPECT_EQ("../rec/a.pfile", FitOutName("../rec/a.wav", "pfile"));  // leading dots skipped
  EXPECT_EQ("./x.pfile", FitOutName("./x.y.z", "pfile"));
  EXPECT_EQ("noext.pfile", FitOutName("noext", "pfile"));
  // the directory part is kept whole, whatever dots it holds
  EXPECT_EQ("rec.d/chan1.pfile", FitOutName("rec.d/chan1.wav", "pfile"));
  EXPECT_EQ("d.x/rec.correl", FitOutName("d.x/rec.8.sph", "correl"));
  EXPECT_EQ("run.v1/a/b.correl", FitOutName("run.v1/a/b.F.sph", "correl"));
  // The file name's leading dot survives and the cut falls at its next dot, so ".hid.den.wav"
  // becomes ".hid".
  EXPECT_EQ("../d.x/.hid.pfile", FitOutName("../d.x/.hid.den.wav", "pfile"));  // leading dots of the file name
  EXPECT_EQ("d.x/noext.pfile", FitOutName("d.x/noext", "pfile"));
}
