// The 1996 generation: its Bark bank and record against closed forms, its
// preprocessor against the analysis chain and the delta kernel run in the
// test, its detector trained and written back under the keys without index,
// its flag settings, devices and label lists.
#include "gen1996.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "delta.h"
#include "fatal_capture.h"
#include "featcalc.h"
#include "paramet.h"
#include "paramfile.h"
#include "specrun.h"
#include "testsupport.h"

namespace {

using vadtest::AudioFormat;

// Each record is this many floats laid out from TotalEnergy onward. The memcmp checks and the
// delta oracle below index it as a flat float array.
const unsigned kRec = gen1996::kVadDetFeatureLen;  // 29

// text without the lines that report keys missing from a short parameter file.
std::string withoutKeyReports(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(pos, end - pos);
    // A line is dropped only when it starts with the 14 characters "ERROR paramet " and also holds
    // "can't read". Every other line, including a last line without a newline, is kept in order.
    if (line.compare(0, 14, "ERROR paramet ") != 0 || line.find("can't read") == std::string::npos) out += line;
    pos = end;
  }
  return out;
}

class Gen1996Test : public vadtest::ParamFileTest {
 protected:
  std::string write(const std::string& text) {
    // Count advances on each call, so each call writes a new file cfg0, cfg1, and so on.
    std::string path = Dir.file("cfg" + std::to_string(Count++));
    vadtest::writeFile(path, text);
    return path;
  }
  // Noise, then a 6.4 kHz tone whose loudness lies in the top bands.
  std::string signal(unsigned reads, const char* name = "sig.ils") {
    // Each read is 320 samples, two hops of 160. The tone fills the second half; at 16 kHz, 6400
    // Hz is 0.4 of the sample rate.
    std::vector<int16_t> s = vadtest::makeTestSignal(320 * reads, 4);
    for (size_t i = s.size() / 2; i < s.size(); ++i)
      s[i] = int16_t(12000.0 * std::sin(2.0 * M_PI * 6400.0 * double(i) / 16000.0));
    std::string path = Dir.file(name);
    vadtest::writeAudioFile(path, AudioFormat::ILS, s);
    return path;
  }
};

TEST(Gen1996Form, TwentyFiveBandsFromOneBarkInStepsOfPointEight) {
  CPreFeatureCore core(128, 16000.0, gen1996::kPreFeatureForm);
  EXPECT_EQ(core.getRecordLen(), kRec);
  EXPECT_EQ(core.getVadDetFeatureLen(), kRec);
  EXPECT_EQ(core.getPreSpecLen(), 25u);
  const CSpecConv& bank = core.getSpecConv();
  ASSERT_EQ(bank.getConvLen(), 25u);
  // The middle Bark values run 1.0, 1.8, …, 1 + 24 * 0.8 = 20.2. Adding 0.8 in double keeps the
  // same rounding as the bank, so the exact float comparison holds.
  double z = 1.0;  // advanced by adding the step, as the bank does
  for (unsigned r = 0; r < 25; ++r, z += 0.8)
    EXPECT_EQ(bank.getRow(r).MidFrqHz, float(featcalc::freq(z))) << r;
  EXPECT_NEAR(z - 0.8, 20.2, 1e-9);
}

TEST(Gen1996Form, ModLoudIsBandsOneToSixteenMinusTwentyOneToTwentyFourUnfloored) {
  CPreFeatureCore core(128, 16000.0, gen1996::kPreFeatureForm);
  struct SCase {
    const char* what;
    unsigned first, last;  // bins that carry power
  };
  const SCase cases[] = {{"low", 2, 30}, {"high", 80, 127}, {"flat", 1, 127}};
  for (const SCase& c : cases) {
    std::vector<float> p(128, 0.0f);
    for (unsigned k = c.first; k <= c.last; ++k) p[k] = 1000.0f + float(k);
    float bands[25];
    core.getSpecConv().convSpec(p.data(), bands);
    double low = 0, high = 0, sum = 0;
    for (unsigned r = 0; r < 25; ++r) {
      // The oracle's loudness is each band's power to the 0.25. SumLoud adds all 25 bands; ModLoud
      // is bands 1 to 16 minus bands 21 to 24.
      const double loud = std::pow(double(bands[r]), 0.25);
      sum += loud;
      if (r >= 1 && r <= 16) low += loud;
      if (r >= 21 && r <= 24) high += loud;
    }
    float rec[kRec];
    core.convPowSpecVec(p.data(), 7.0f, rec);
    EXPECT_NEAR(rec[kFeatModLoud], low - high, 1e-5 * sum) << c.what;
    EXPECT_NEAR(rec[kFeatSumLoud], sum, 1e-5 * sum) << c.what;
    EXPECT_EQ(rec[kFeatZCRate], 7.0f);
    if (std::strcmp(c.what, "high") == 0) {
      // With power only in bins 80 to 127 the high bands dominate. ModLoud goes negative and is
      // not floored at 0.
      EXPECT_LT(rec[kFeatModLoud], 0.0f);
    }
  }
}

TEST_F(Gen1996Test, RawRecordsAreTheAnalysisChainsRecordsThenTheEndFill) {
  const unsigned reads = 24;
  const std::string sig = signal(reads);
  std::unique_ptr<gen1996::COhrwerk> o;
  FILE* cfg = open("Ohrwerk.Device = FileILS\nOhrwerk.ReadMode = P\n");
  // This generation prints nothing while it is built.
  EXPECT_EQ(withoutKeyReports(vadtest::captureStderr([&] { o.reset(new gen1996::COhrwerk(cfg)); })), "");
  EXPECT_EQ(o->getVadDetFeatureLen(), kRec);
  EXPECT_EQ(o->getVocSel().getLen(), kRec);

  // The oracle: window buffer, spectra and the form's record, run here.
  CPreFeatureCore core(128, 16000.0, gen1996::kPreFeatureForm);
  // The oracle chain uses hop 160, window 256 and transform length 256, with the window scaled by
  // the core's norm factor. Its records must match the generation's byte for byte.
  CSigAnalyse anl(160, 256, 256, "FileILS", 0, 0.0f);
  anl.normWindow(core.getNormFactor());
  ASSERT_EQ(anl.startAnl(sig.c_str()), 0);
  ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0);
  float want[kRec];
  long frames = 0;
  for (;;) {
    float zc = 0;
    const float* spec = anl.getNextSpec(&zc);
    if (!spec) break;
    core.convPowSpecVec(spec, zc, want);
    gen1996::sPreFeature* got = o->getNextPre();
    ASSERT_NE(got, nullptr) << frames;
    EXPECT_EQ(std::memcmp(got, want, sizeof want), 0) << frames;
    EXPECT_EQ(o->getRdNum(), frames);
    ++frames;
  }
  // 24 reads give 2 * 24 - 2 = 46 analysed frames.
  EXPECT_EQ(frames, long(2 * reads - 2));
  // The end fill is five more records equal to the last analysed one; their numbers continue from
  // 46, and a null follows.
  for (int i = 0; i < 5; ++i) {
    gen1996::sPreFeature* got = o->getNextPre();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::memcmp(got, want, sizeof want), 0);
    EXPECT_EQ(o->getRdNum(), frames + i);
  }
  EXPECT_EQ(o->getNextPre(), nullptr);
}

// The delta kernel over the neighbours' records, computed here.
void deltaOracle(const gen1996::sFeatBufEntry* e, bool second, float* out) {
  // Weighted sum of the four neighbours at -2, -1, +1, +2. With second set, it weights their Delta
  // records to form the DDelta record.
  const gen1996::sFeatBufEntry* n[4] = {e->DeltaBack, e->Last, e->Next, e->DeltaForw};
  for (unsigned i = 0; i < kRec; ++i) {
    float v = 0.0f;
    for (int j = 0; j < 4; ++j) {
      const float* x = second ? &n[j]->Vec.Delta.TotalEnergy : &n[j]->Vec.Pre.TotalEnergy;
      v += kDeltaWeights[j] * x[i];
    }
    out[i] = v;
  }
}

TEST_F(Gen1996Test, NormalisedPathDifferencesAllTwentyFiveBands) {
  const std::string sig = signal(40);
  gen1996::COhrwerk o(open("Ohrwerk.Device = FileILS\nOhrwerk.ReadMode = U\n"));
  EXPECT_EQ(o.getLineNorm().getNrChannels(), 25u);
  ASSERT_EQ(o.startOhrwerk(sig.c_str()), 0);
  unsigned frames = 0, bandSeen = 0;
  // ReadMode U makes getNext walk the normalised path. The entry from getRdEntry must hold the
  // very feature that was returned.
  while (gen1996::sFeature* f = o.getNext()) {
    const gen1996::sFeatBufEntry* e = o.getRdEntry();
    ASSERT_EQ(&e->Vec, f);
    EXPECT_EQ(e->Num, long(frames));
    // Every flag is one of the seven; two classes give no overlap runs.
    EXPECT_GE(gen1996::flagNumber(e->Flag), 0) << frames;
    float d[kRec], dd[kRec];
    deltaOracle(e, false, d);
    deltaOracle(e, true, dd);
    EXPECT_EQ(std::memcmp(&f->Delta, d, sizeof d), 0) << frames;
    EXPECT_EQ(std::memcmp(&f->DDelta, dd, sizeof dd), 0) << frames;
    // The tone puts loudness in the top band, so nonzero deltas in band 24 show that all 25 bands
    // are differenced.
    if (f->Delta.Spec[24] != 0.0f) ++bandSeen;
    ++frames;
  }
  EXPECT_EQ(o.testRdIsRun(), 0);
  // 40 reads give 2 * 40 - 2 = 78 frames.
  EXPECT_EQ(frames, 78u);  // 2R-2, never the end fill
  EXPECT_GT(bandSeen, 10u);
}

TEST(Gen1996Delta, TwentyFiveBandsOnTheLongerEntryOnly) {
  std::vector<gen1996::sFeatBufEntry> r(8);
  for (int i = 0; i < 8; ++i) {
    r[size_t(i)] = gen1996::sFeatBufEntry();
    r[size_t(i)].Next = &r[size_t((i + 1) % 8)];
    r[size_t(i)].Last = &r[size_t((i + 7) % 8)];
    r[size_t(i)].DeltaForw = &r[size_t((i + 2) % 8)];
    r[size_t(i)].DeltaBack = &r[size_t((i + 6) % 8)];
    float* v = &r[size_t(i)].Vec.Pre.TotalEnergy;
    // Field k of record i is 100k + (k+1)i, a ramp over i with slope k + 1. For record 3 none of
    // the neighbours 1, 2, 4, 5 wraps around the ring.
    for (unsigned k = 0; k < kRec; ++k) v[k] = float(100 * k + (k + 1) * unsigned(i));
  }
  // The third argument sizes the delta for the generation's longer record, which holds 25 bands.
  // Without it, the same 25 bands make the process exit with status 1.
  CDeltaFeature delta(25, 25, gen1996::kPreSpecLen);
  delta.calcDeltaOf(&r[3]);
  const float* d = &r[3].Vec.Delta.TotalEnergy;
  // The result for field k is 5 * (k + 1), five times the slope.
  for (unsigned k = 0; k < kRec; ++k) EXPECT_EQ(d[k], 5.0f * float(k + 1)) << k;  // ramp: 5 x slope
  // On the current record 25 bands would write past it: still refused.
  b2test::FatalResult f = b2test::runToExit([] { CDeltaFeature cur(25, 25); });
  EXPECT_EQ(f.status, 1);
}

// A channel file of the generation: one Gaussian per class, keys without index.
std::string model(const std::string& settings) {
  // Mean-and-variance updates are on and short-time updates are off. Each class starts from mean 0
  // and variance 1 over 29 values.
  std::string t = settings + "VadDet.Update.MeansAndVars = Yes\nVadDet.Update.ShortTime = No\n";
  for (const char* cls : {"Speech", "Silent"}) {
    t += vadtest::vecEntry(std::string("VadDet.") + cls + ".Mean", std::vector<float>(29, 0.0f));
    t += vadtest::vecEntry(std::string("VadDet.") + cls + ".Var", std::vector<float>(29, 1.0f));
  }
  return t;
}

TEST_F(Gen1996Test, TrainedModelsAreWrittenBackUnderTheKeysWithoutIndex) {
  const std::string sig = signal(30);
  const long spFirst = 20, spLast = 40;
  for (const bool writeBack : {true, false}) {
    const std::string text = model(std::string("Ohrwerk.Device = FileILS\nVadDet.Update.Write = ") +
                                   (writeBack ? "Yes" : "No") + "\n");
    const std::string path = write(text);
    // The stream is opened read-write because the write-back rewrites this same stream when the
    // detector is destroyed.
    FILE* cfg = std::fopen(path.c_str(), "r+");
    ASSERT_NE(cfg, nullptr);
    // Mean and variance (divisor n) of each class over its frames, in double.
    double sum[2][29] = {}, sq[2][29] = {};
    long n[2] = {0, 0};
    {
      gen1996::COhrwerk o(cfg);
      EXPECT_EQ(o.getVocSelNrOfMixSp(), 1);
      ASSERT_EQ(o.startOhrwerk(sig.c_str()), 0);
      while (gen1996::sPreFeature* pre = o.getNextPre()) {
        // Frames 20 to 40 are trained as speech (S) and all other frames as P. The expected mean
        // and variance use divisor n, summed in double.
        const int c = (o.getRdNum() >= spFirst && o.getRdNum() <= spLast) ? 0 : 1;
        const float* x = &pre->TotalEnergy;
        for (int i = 0; i < 29; ++i) {
          sum[c][i] += x[i];
          sq[c][i] += double(x[i]) * x[i];
        }
        ++n[c];
        o.updateVocSel(pre, c == 0 ? S : P);
      }
      o.clearOhrwerk();
    }
    if (!writeBack) {
      // With Write = No the file must stay identical to the text that was written.
      EXPECT_EQ(vadtest::readFile(path), text);
      std::fclose(cfg);
      continue;
    }
    EXPECT_EQ(n[0], spLast - spFirst + 1);
    const char* keys[2][2] = {{"VadDet.Speech.Mean", "VadDet.Speech.Var"}, {"VadDet.Silent.Mean", "VadDet.Silent.Var"}};
    for (int c = 0; c < 2; ++c) {
      CParFloatVec mean(keys[c][0], 29, cfg, -1.0f);
      CParFloatVec var(keys[c][1], 29, cfg, -1.0f);
      for (int i = 0; i < 29; ++i) {
        const double m = sum[c][i] / double(n[c]);
        const double v = sq[c][i] / double(n[c]) - m * m;
        EXPECT_NEAR(mean.Vec[i], m, 1e-4 * (1.0 + std::fabs(m))) << c << " " << i;
        EXPECT_NEAR(var.Vec[i], v, 1e-3 * (1.0 + std::fabs(v))) << c << " " << i;
      }
    }
    const std::string after = vadtest::readFile(path);
    // Neither an NrGauss key nor an indexed ".0." key may appear; the models keep the keys without
    // index.
    EXPECT_EQ(after.find("NrGauss"), std::string::npos);
    EXPECT_EQ(after.find(".0."), std::string::npos);
    std::fclose(cfg);
  }
}

TEST_F(Gen1996Test, FlagSettingsUseTheSevenNames) {
  const std::string text =
      "Ohrwerk.Device = FileILS\nOhrwerk.ReadMode = PUS\nOhrwerk.UseVocSelOverlap = Yes\n"
      "GainCtrl.UpdateUse = SUS\nLineNorm.UpdateUse = PUP\n";
  gen1996::COhrwerk o(open(text));
  EXPECT_EQ(o.getReadMode(), PUS);
  // This generation has no overlap key, so the setting has no effect and there are no overlap
  // mixtures.
  EXPECT_EQ(o.getVocSelUseOverlap(), 0);  // no such key in this generation
  EXPECT_EQ(o.getVocSelNrOfMixOv(), 0);
  EXPECT_EQ(o.getGainControl().getUpdateUse(), SUS);
  EXPECT_EQ(o.getLineNorm().getUpdateUse(), PUP);
  // A name of the current list only is refused; the default U stays.
  std::unique_ptr<gen1996::COhrwerk> bad;
  FILE* cfg = open("Ohrwerk.Device = FileILS\nOhrwerk.ReadMode = OUS\n");
  std::string err = vadtest::captureStderr([&] { bad.reset(new gen1996::COhrwerk(cfg)); });
  // OUS is not among the seven names. The read is refused with this one message, and ReadMode
  // keeps its default U.
  EXPECT_EQ(withoutKeyReports(err), "ERROR paramet      681, 'CParEnum' read wrong value for: Ohrwerk.ReadMode\n");
  EXPECT_EQ(bad->getReadMode(), U);

  const ESpeechFlag seven[] = {U, P, PUP, SUP, PUS, SUS, S};
  // The seven names are numbered 0 to 6 in this order; every other flag gets -1.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(gen1996::flagNumber(seven[i]), i);
  for (ESpeechFlag f : {INVALID, OUP, PUO, OUO, SUO, O, OUS}) EXPECT_EQ(gen1996::flagNumber(f), -1) << int(f);
}

TEST_F(Gen1996Test, DeviceTableHasRecpumpButNoNist) {
  FILE* cfg = open("Ohrwerk.Device = FileNIST\n");
  b2test::FatalResult r = b2test::runToExit([&] { gen1996::COhrwerk o(cfg); });
  EXPECT_EQ(r.status, 1);
  // FileNIST is absent from this generation's devices. Building with it exits with status 1 after
  // message number 64.
  EXPECT_EQ(withoutKeyReports(r.err), "FATAL framer        64, 'CFramerBuffer' unknown audio device: FileNIST\n");
  // Sun audio is known and read from its first sample.
  std::string au = Dir.file("sig.au");
  vadtest::writeAudioFile(au, AudioFormat::Sun, vadtest::makeTestSignal(320 * 5, 2));
  gen1996::COhrwerk sun(open("Ohrwerk.Device = AudioFile\n"));
  EXPECT_EQ(sun.startOhrwerk(au.c_str()), 0);
}

TEST_F(Gen1996Test, LabelListsOfFifteenCharactersZarAndKiel) {
  struct SCase {
    const char* keyWord;
    const char* text;
    std::vector<long> begs;
    const char* firstName;
  };
  const SCase cases[] = {
      // Names are cut at 15 characters; "XML" is a Zar tag like any other.
      {"???", "??? 0 99 silence_and_breathing;\n??? 100 249 speech;\n??? 250 399 sil;\n", {0, 100, 250},
       "silence_and_bre"},
      {"XML", "XML 0 9 sil;\nXML 10 19 speech;\n", {0, 10}, "sil"},
      // Kiel: (sample - 120) / 160, truncated toward zero, at least 0.
      {" ", "0 sil\n100 a\n1600 speech\n1234 b\n8000 sil\n", {0, 0, 9, 6, 49}, "sil"},
  };
  for (const SCase& c : cases) {
    FILE* f = open(c.text);
    gen1996::CListOfLabel list(c.keyWord);
    std::string err = vadtest::captureStderr([&] { list.readLabels(f); });
    std::vector<long> begs;
    for (CObjLabel* l = list.getFirstLabel(); l; l = list.getNextLabel()) begs.push_back(l->getBeg());
    if (c.keyWord[0] != ' ') {
      EXPECT_EQ(err, "") << c.keyWord;
      EXPECT_EQ(begs, c.begs) << c.keyWord;
    } else {
      EXPECT_EQ(begs.size(), c.begs.size());
      for (size_t i = 0; i < begs.size() && i < c.begs.size(); ++i) EXPECT_EQ(begs[i], c.begs[i]) << i;
    }
    ASSERT_NE(list.getFirstLabel(), nullptr);
    EXPECT_STREQ(list.getFirstLabel()->getName(), c.firstName);
  }
  gen1996::CListOfLabel longKey("ABCDEFGHIJKLMNOPQRS");
  // The keyword is also cut to 15 characters.
  EXPECT_STREQ(longKey.getKeyWord(), "ABCDEFGHIJKLMNO");
}

TEST_F(Gen1996Test, LabelMessagesCarryTheGenerationsNumbers) {
  gen1996::CListOfLabel list("???");
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(list.readLabels(open("nothing here\n")), -1); });
  EXPECT_EQ(err, "ERROR lab_list     228, 'CListOfLabel' can't find labels in file\n");
  err = vadtest::captureStderr(
      [&] { EXPECT_EQ(list.readLabels(open("??? 0 99 sil;\n??? 101 200 sp;\n")), -1); });
  EXPECT_EQ(err, "ERROR lab_list     234, 'CListOfLabel' alignment error in label data\n");
  ASSERT_EQ(list.readLabels(open("??? 0 99 sw_/;\n??? 100 200 sw_/;\n")), 0);
  long start = 0, stop = 0;
  // With only marker labels there is no label between the start and stop markers, so no speech
  // portion is found.
  err = vadtest::captureStderr([&] { EXPECT_EQ(list.getStartStop(start, stop, "sw_/", "sw_/"), -1); });
  EXPECT_EQ(err, "ERROR lab_list     284, CListOfLabel :: getStartStop: no valid speech portion found\n");
  ASSERT_EQ(list.readLabels(open("??? 0 99 sw_/;\n??? 100 249 speech;\n??? 250 399 sw_\\;\n")), 0);
  // The portion is the label between the "sw_/" marker and the "sw_\" marker: 100 to 249.
  EXPECT_EQ(list.getStartStop(start, stop, "sw_/", "sw_\\"), 0);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(stop, 249);
}

}  // namespace
