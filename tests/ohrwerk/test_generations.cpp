// The three library generations side by side: each one's flag lists, record
// forms and message numbers against the values the components are described
// with, and the lines the window buffer and the label list print under each.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fatal_capture.h"
#include "framer.h"
#include "gen1996.h"
#include "gen2001.h"
#include "generations.h"
#include "lab_list.h"
#include "testsupport.h"

namespace {

enum { kAbsent = -1 };

struct SGenCase {
  const SLibGeneration* Gen;
  const char* Name;
  // Flags: the value list and the numbers of some flags in it.
  std::vector<std::string> FlagNames;
  int NrU, NrP, NrO, NrPUS, NrS, NrInvalid;
  // Feature record.
  unsigned Bands, RecordLen, VadDetLen;
  double FirstBark, DeltaBark;
  bool ModLoudFloor;
  // Window buffer: devices, start skew passed on, then unknown device, memory
  // for reader / ring / request, first windows, ring overflow.
  std::vector<std::string> Devices;
  bool PassOffset;
  int FramerNrs[6];
  // Detector.
  bool MixtureKeys;
  // Label lists: name length, Kiel offset, XML, Sync marker, then no labels,
  // alignment, getStartStop, getNew.
  unsigned NameMax;
  long KielOffset;
  bool HasXML;
  const char* SyncMarker;
  int LabelNrs[4];
  // Look-ahead preprocessor of its own; Ohrwerk.UseVocSelOverlap read; set-up lines printed.
  bool HasOhrwerk, OverlapKey, ReportSetup;
};

const std::vector<std::string> kCurrentNames = {"INVALID", "U",   "P",   "PUP", "OUP", "SUP", "PUO",
                                                "OUO",     "SUO", "O",   "PUS", "OUS", "SUS", "S"};
const std::vector<std::string> k2001Names = {"U",   "P",   "PUP", "OUP", "SUP", "PUO", "OUO",
                                             "SUO", "O",   "PUS", "OUS", "SUS", "S"};
const std::vector<std::string> k1996Names = {"U", "P", "PUP", "SUP", "PUS", "SUS", "S"};

const SGenCase kCases[] = {
    {&kGenCurrent, "current", kCurrentNames, 1, 2, 9, 10, 13, 0,
     20, 26, 24, 1.0, 1.0, true,
     {"FileILS", "FileNIST", "AudioFile"}, true, {73, 75, 83, 92, 160, 207},
     true,
     1024, 32, true, "Sync", {297, 303, 390, 556},
     false, false, false},
    {&kGen2001, "January 2001", k2001Names, 0, 1, 8, 9, 12, kAbsent,
     20, 24, 24, 1.0, 1.0, false,
     {"FileILS", "FileNIST", "AudioFile"}, true, {73, 75, 83, 92, 160, 207},
     true,
     1024, 32, true, "Sync time=", {297, 303, 390, 556},
     true, true, true},
    {&kGen1996, "1996", k1996Names, 0, 1, kAbsent, 4, 6, kAbsent,
     25, 29, 29, 1.0, 0.8, false,
     {"FileILS", "recpump", "AudioFile"}, false, {64, 66, 74, 83, 151, 198},
     false,
     15, -120, false, "Sync", {228, 234, 284, 300},
     true, false, false},
};

// The value list as CParEnum splits it: names separated by ", ".
using vadtest::splitList;

std::string fatalLine(const char* module, int nr, const std::string& text) {
  char head[64];
  std::snprintf(head, sizeof head, "FATAL %-12s %3d, ", module, nr);
  return head + text + "\n";
}

std::string errorLine(const char* module, int nr, const std::string& text) {
  char head[64];
  std::snprintf(head, sizeof head, "ERROR %-12s %3d, ", module, nr);
  return head + text + "\n";
}

}  // namespace

TEST(Generations, FlagListsNumberTheFlagsOfTheirOwnNames) {
  for (const SGenCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const SFlagList& flags = c.Gen->Flags;
    EXPECT_STREQ(c.Gen->Name, c.Name);
    ASSERT_EQ(splitList(flags.Names), c.FlagNames);
    const int n = int(c.FlagNames.size());
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(speechFlagName(flags.FromIndex(i)), c.FlagNames[size_t(i)]) << i;
      EXPECT_EQ(flags.ToIndex(flags.FromIndex(i)), i) << i;
    }
    EXPECT_EQ(flags.FromIndex(-1), INVALID);
    EXPECT_EQ(flags.FromIndex(n), INVALID);
    EXPECT_EQ(flags.ToIndex(U), c.NrU);
    EXPECT_EQ(flags.ToIndex(P), c.NrP);
    EXPECT_EQ(flags.ToIndex(O), c.NrO);
    EXPECT_EQ(flags.ToIndex(PUS), c.NrPUS);
    EXPECT_EQ(flags.ToIndex(S), c.NrS);
    EXPECT_EQ(flags.ToIndex(INVALID), c.NrInvalid);
    // Every flag setting of the generation reads this one list.
    EXPECT_EQ(c.Gen->VocSel.Flags, &flags);
    EXPECT_EQ(c.Gen->Ohrwerk.Flags, c.HasOhrwerk ? &flags : nullptr);
  }
  // The names the components default to are those of the records.
  EXPECT_EQ(&kFlagsCurrent, &kGenCurrent.Flags);
  EXPECT_EQ(&kFlags2001, &kGen2001.Flags);
  EXPECT_EQ(&kFlags1996, &kGen1996.Flags);
}

TEST(Generations, RecordFormsDetectorKeysAndPreprocessor) {
  for (const SGenCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const SPreFeatureForm& f = c.Gen->PreFeature;
    EXPECT_EQ(f.Bands, c.Bands);
    EXPECT_EQ(kFeatSpec + f.Bands + f.Further, c.RecordLen);
    EXPECT_EQ(f.VadDetLen, c.VadDetLen);
    EXPECT_EQ(f.FirstBark, c.FirstBark);
    EXPECT_EQ(f.DeltaBark, c.DeltaBark);
    EXPECT_EQ(f.ModLoudFloor, c.ModLoudFloor);
    EXPECT_EQ(c.Gen->VocSel.MixtureKeys, c.MixtureKeys);
    const SOhrwerkGeneration& o = c.Gen->Ohrwerk;
    EXPECT_EQ(o.MakeVocSel != nullptr, c.HasOhrwerk);
    if (!c.HasOhrwerk) continue;
    EXPECT_EQ(o.Form, &f);
    EXPECT_EQ(o.Framer, &c.Gen->Framer);
    EXPECT_EQ(o.OverlapKey, c.OverlapKey);
    EXPECT_EQ(o.ReportSetup, c.ReportSetup);
  }
  // The record types the generations' front-ends fill.
  EXPECT_EQ(sizeof(sPreFeature), 26 * sizeof(float));
  EXPECT_EQ(sizeof(gen2001::sPreFeature), 24 * sizeof(float));
  EXPECT_EQ(sizeof(gen1996::sPreFeature), 29 * sizeof(float));
  EXPECT_EQ(&kPreFeatureForm, &kGenCurrent.PreFeature);
  EXPECT_EQ(&gen2001::kPreFeatureForm, &kGen2001.PreFeature);
  EXPECT_EQ(&gen1996::kPreFeatureForm, &kGen1996.PreFeature);
  EXPECT_EQ(&kOhrwerkGen2001, &kGen2001.Ohrwerk);
  EXPECT_EQ(&gen1996::kOhrwerkGeneration, &kGen1996.Ohrwerk);
}

TEST(Generations, WindowBufferDevicesAndMessageNumbers) {
  for (const SGenCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const SFramerGeneration& g = c.Gen->Framer;
    std::vector<std::string> names;
    for (int i = 0; i < g.DeviceAnz; ++i) names.push_back(g.Devices[i].Name);
    EXPECT_EQ(names, c.Devices);
    EXPECT_EQ(g.PassOffset, c.PassOffset);
    const int got[6] = {g.NrUnknownDevice, g.NrNoMemReader, g.NrNoMemRing,
                        g.NrNoMemRequest,  g.NrFirstWin,    g.NrOverflow};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], c.FramerNrs[k]) << k;
    // The number reaches the line the window buffer prints.
    b2test::FatalResult r = b2test::runToExit([&] { CFramerBuffer fb(160, 256, "NoSuchDevice", 0, 0.0f, g); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatalLine("framer", c.FramerNrs[0], "'CFramerBuffer' unknown audio device: NoSuchDevice"));
  }
}

TEST(Generations, LabelFormsAndMessageNumbers) {
  vadtest::TempDir dir;
  const std::string empty = dir.file("nothing.lab");
  vadtest::writeFile(empty, "nothing here\n");
  for (const SGenCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const SLabelGeneration& g = c.Gen->Label;
    EXPECT_EQ(g.NameMax, c.NameMax);
    EXPECT_EQ(g.KeyMax, c.NameMax);
    EXPECT_EQ(g.KielOffset, c.KielOffset);
    EXPECT_EQ(g.HasXML, c.HasXML);
    EXPECT_STREQ(g.SyncMarker, c.SyncMarker);
    const int got[4] = {g.NrNoLabels, g.NrAlign, g.NrStartStop, g.NrNew};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.LabelNrs[k]) << k;
    // The number of a file without labels reaches the list's line.
    FILE* f = std::fopen(empty.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string err = vadtest::captureStderr([&] {
      CListOfLabel l("???", g);
      EXPECT_EQ(l.readLabels(f), -1);
    });
    std::fclose(f);
    EXPECT_EQ(err, errorLine("lab_list", c.LabelNrs[0], "'CListOfLabel' can't find labels in file"));
  }
  EXPECT_EQ(&gen2001::kLabelGeneration, &kGen2001.Label);
  EXPECT_EQ(&gen1996::kLabelGeneration, &kGen1996.Label);
}
