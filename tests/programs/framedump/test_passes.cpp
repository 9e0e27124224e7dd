// The skew, run-correction and label passes of framedump on hand-made run
// records: no front-end, no parameter file.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "framedump.h"
#include "result_guard.h"
#include "testsupport.h"

namespace {

// An identity, its skew in bytes, (15 - v) * 128 for an upper-case hex digit of
// value v, and that skew in whole frames of 320 bytes, a remainder of 160 or
// more rounding up. Other characters get no skew.
struct SkewCase {
  const char* Id;
  int Bytes;
  int Frames;
};
const SkewCase kSkews[] = {
    {"0", 1920, 6},  // 6 r 0
    {"7", 1024, 3},  // 3 r 64
    {"8", 896, 3},   // 2 r 256: up
    {"9", 768, 2},   // 2 r 128: down
    {"A", 640, 2},   // 2 r 0
    {"B", 512, 2},   // 1 r 192: up
    {"C", 384, 1},   // 1 r 64
    {"D", 256, 1},   // 0 r 256: up
    {"E", 128, 0},   // 0 r 128: down
    {"F", 0, 0},
    {"a", 0, 0},  // lower case is no hex id here
    {"G", 0, 0},
    {"", 0, 0},  // a name without an id
};
const int kNrSkews = int(sizeof kSkews / sizeof kSkews[0]);

// N channels with the ids given, then M PZMs.
void SetIds(sFrameDumpRun& r, const std::vector<std::string>& chan, const std::vector<std::string>& pzm) {
  r.nrchanwav = int(chan.size());
  r.nrpzm = int(pzm.size());
  r.ChanId = chan;
  r.ChanId.insert(r.ChanId.end(), pzm.begin(), pzm.end());
}

std::string SkewLine(int k, const std::string& id, int skew) {
  return "chan: " + std::to_string(k) + ", Id: " + id + ", skew: " + std::to_string(skew) + "\n";
}

}  // namespace

TEST(framedump_Passes, SkewOfEveryIdAndOneLinePerHexId) {
  sFrameDumpRun r;
  std::vector<std::string> ids;
  for (const SkewCase& c : kSkews) ids.push_back(c.Id);
  SetIds(r, ids, {});
  std::string err = vadtest::captureStderr([&] { ComputeSkews(r); });
  std::string want;
  ASSERT_EQ(size_t(kNrSkews), r.NrSkipBytes.size());
  for (int k = 0; k < kNrSkews; k++) {
    EXPECT_EQ(kSkews[k].Bytes, r.NrSkipBytes[size_t(k)]) << "id '" << kSkews[k].Id << "'";
    std::string id = kSkews[k].Id;
    bool hex = id.size() == 1 && ((id[0] >= '0' && id[0] <= '9') || (id[0] >= 'A' && id[0] <= 'F'));
    if (hex) want += SkewLine(k, id, kSkews[k].Bytes);
  }
  EXPECT_EQ(want, err);
}

TEST(framedump_Passes, PzmSkewsFollowTheChannelsAndCountOnFromN) {
  sFrameDumpRun r;
  SetIds(r, {"9", "x"}, {"0", "E"});
  std::string err = vadtest::captureStderr([&] { ComputeSkews(r); });
  EXPECT_EQ((std::vector<int>{768, 0, 1920, 128}), r.NrSkipBytes);
  EXPECT_EQ(SkewLine(0, "9", 768) + SkewLine(2, "0", 1920) + SkewLine(3, "E", 128), err);
}

TEST(framedump_Passes, WithoutSkewCorrectionEverySignalStartsAtItsFirstSample) {
  sFrameDumpRun r;
  r.Set.CorrectForSkew = false;
  SetIds(r, {"0", "8"}, {"A"});
  std::string err = vadtest::captureStderr([&] { ComputeSkews(r); });
  EXPECT_EQ((std::vector<int>{0, 0, 0}), r.NrSkipBytes);
  EXPECT_EQ("", err);
}

TEST(framedump_Passes, RunStartsMoveEarlierByTheSkewInFramesAndStopsStay) {
  sFrameDumpRun r;
  std::vector<std::string> ids;
  for (const SkewCase& c : kSkews) ids.push_back(c.Id);
  SetIds(r, ids, {"0"});  // a PZM skew moves no run
  (void)vadtest::captureStderr([&] { ComputeSkews(r); });
  const std::vector<sRun> runs = {{100, 250}, {3, 8}, {400, 400}};
  r.Runs.assign(size_t(kNrSkews), runs);
  std::string err = vadtest::captureStderr([&] { CorrectRuns(r); });
  std::string want;
  for (int k = 0; k < kNrSkews; k++) {
    const std::vector<sRun>& got = r.Runs[size_t(k)];
    ASSERT_EQ(runs.size(), got.size());
    for (size_t j = 0; j < runs.size(); j++) {
      EXPECT_EQ(runs[j].Start - kSkews[k].Frames, got[j].Start) << "id '" << kSkews[k].Id << "' run " << j;
      EXPECT_EQ(runs[j].Stop, got[j].Stop) << "id '" << kSkews[k].Id << "' run " << j;
    }
    want += "Correction of Labels of Chan " + std::string(kSkews[k].Id) + " by " +
            std::to_string(kSkews[k].Frames) + " frames\n";
  }
  EXPECT_EQ(want, err);
  EXPECT_EQ(3 - 6, r.Runs[0][1].Start);  // id '0': a start may go negative
}

TEST(framedump_Passes, WithoutSkewCorrectionTheRunsMoveByZeroFrames) {
  sFrameDumpRun r;
  r.Set.CorrectForSkew = false;
  SetIds(r, {"0", "B"}, {});
  (void)vadtest::captureStderr([&] { ComputeSkews(r); });
  r.Runs = {{{10, 20}}, {{30, 40}}};
  std::string err = vadtest::captureStderr([&] { CorrectRuns(r); });
  EXPECT_EQ(10, r.Runs[0][0].Start);
  EXPECT_EQ(30, r.Runs[1][0].Start);
  EXPECT_EQ("Correction of Labels of Chan 0 by 0 frames\nCorrection of Labels of Chan B by 0 frames\n", err);
}

// Two channels and one PZM with every label file open and channel 0's feature
// file: a channel's label is 1 inside one of its runs, both ends included; the
// mix and the PZM carry the OR of the channels.
TEST(framedump_Passes, LabelRowsFollowTheRunsAndTheMixAndPzmTakeTheirOr) {
  vadtest::TempDir dir;
  sFrameDumpRun r;
  SetIds(r, {"0", "1"}, {"2"});
  const long kFrames = 12;
  r.nrframe = kFrames;
  const std::vector<std::vector<sRun>> runs = {{{2, 4}}, {{4, 6}, {9, 9}}};
  for (const auto& c : runs) r.RunTable.emplace_back(c);
  r.featout.resize(4);
  r.labout.resize(4);
  std::vector<sOutFile*> open = {&r.featout[0]};
  for (int idx = 0; idx < 4; idx++) {
    r.labout[size_t(idx)].Name = dir.file("lab" + std::to_string(idx));
    open.push_back(&r.labout[size_t(idx)]);
  }
  r.featout[0].Name = dir.file("feat0");
  ASSERT_EQ(-1, OpenOutFiles(open));
  ASSERT_EQ(0, WriteHeaders(r));

  std::vector<sPreFeature> rec(4);
  sFrameRecords fr;
  fr.prefp = {&rec[0], &rec[1]};
  fr.prefpmixfile = &rec[2];
  fr.prefppzmfile = {&rec[3]};
  for (long f = 0; f < kFrames; f++) {
    rec[0].TotalEnergy = float(f) + 0.5f;
    ASSERT_EQ(0, WriteFeaturesLabels(r, f, fr));
  }
  ASSERT_EQ(0, CloseOutfiles(r));
  ASSERT_EQ(0, CommitResults("test", 1));

  auto covered = [](const std::vector<sRun>& rs, long f) {
    for (const sRun& s : rs)
      if (s.Start <= f && f <= s.Stop) return 1;
    return 0;
  };
  std::vector<e2e::sPfile> lab;
  for (int idx = 0; idx < 4; idx++) {
    lab.push_back(e2e::ReadPfile(dir.file("lab" + std::to_string(idx)), 3));
    ASSERT_TRUE(lab.back().Ok) << idx;
    ASSERT_EQ(size_t(kFrames), lab.back().Rows.size()) << idx;
  }
  for (long f = 0; f < kFrames; f++) {
    int l0 = covered(runs[0], f), l1 = covered(runs[1], f);
    size_t row = size_t(f);
    EXPECT_EQ(f, lab[0].i(row, 1));
    EXPECT_EQ(l0, lab[0].i(row, 2)) << "channel 0, frame " << f;
    EXPECT_EQ(l1, lab[1].i(row, 2)) << "channel 1, frame " << f;
    EXPECT_EQ(l0 | l1, lab[2].i(row, 2)) << "mix, frame " << f;
    EXPECT_EQ(l0 | l1, lab[3].i(row, 2)) << "pzm, frame " << f;
  }
  e2e::sPfile feat = e2e::ReadPfile(dir.file("feat0"), 2 + kDumpChanFeatLen);
  ASSERT_TRUE(feat.Ok);
  ASSERT_EQ(size_t(kFrames), feat.Rows.size());
  EXPECT_EQ(7.5f, feat.f(7, 2));  // the energy of frame 7's record, value 0
}

