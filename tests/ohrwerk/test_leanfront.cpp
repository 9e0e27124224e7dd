// CLeanFront on generated audio files: frame counts, start skew, restarts,
// settings, and records against a chain computed here.
#include "leanfront.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "fatal_capture.h"
#include "gen1996.h"
#include "gen2001.h"
#include "paramfile.h"
#include "testsupport.h"

namespace {

using vadtest::AudioFormat;

std::vector<float> recVec(const sPreFeature* r) {
  const float* p = reinterpret_cast<const float*>(r);
  return std::vector<float>(p, p + 26);
}

class LeanFrontTest : public vadtest::ParamFileTest {
 protected:
  // A parameter file with the three settings.
  FILE* config(const char* device, int shift = 0, float preemph = 0.0f) {
    char text[256];
    std::snprintf(text, sizeof text, "Ohrwerk.Device = %s\nOhrwerk.SampleShift = %d\nOhrwerk.Preemphase = %g\n",
                  device, shift, double(preemph));
    return open(text);
  }
  std::string audio(const std::vector<int16_t>& s, AudioFormat fmt = AudioFormat::NIST, unsigned rate = 16000) {
    std::string path = Dir.file("sig" + std::to_string(Count++));
    vadtest::writeAudioFile(path, fmt, s, rate);
    return path;
  }
  // Every record of a pass from start skew offset (bytes).
  std::vector<std::vector<float>> allRecords(CLeanFront& lf, const std::string& path, int offset = 0) {
    std::vector<std::vector<float>> out;
    EXPECT_EQ(lf.startOhrwerk(path.c_str(), offset), 0);
    while (sPreFeature* r = lf.getNextPre()) out.push_back(recVec(r));
    return out;
  }
};

TEST_F(LeanFrontTest, WholeReadsGiveTwoFramesPerReadLessTwo) {
  CLeanFront lf(config("FileILS"));
  for (unsigned r : {2u, 3u, 6u, 51u}) {
    for (unsigned extra : {0u, 200u}) {
      std::string path = audio(vadtest::makeTestSignal(320 * r + extra, r), AudioFormat::ILS);
      EXPECT_EQ(allRecords(lf, path).size(), 2 * r - 2) << r << " + " << extra;
      EXPECT_EQ(lf.getNextPre(), nullptr);
      lf.clearOhrwerk();
    }
  }
  // 16000 samples = 50 whole reads: 98 frames.
  std::string second = audio(vadtest::makeTestSignal(16000, 2), AudioFormat::ILS);
  EXPECT_EQ(allRecords(lf, second).size(), 98u);
}

TEST_F(LeanFrontTest, RecordsMatchTheChainComputedHere) {
  std::vector<int16_t> s = vadtest::makeTestSignal(320 * 4, 9);
  CLeanFront lf(config("FileNIST"));
  std::vector<std::vector<float>> recs = allRecords(lf, audio(s));
  ASSERT_EQ(recs.size(), 6u);
  CPreFeature pre(128, 16000.0);
  const double norm = 0.5 / 4194304.0;
  for (unsigned k = 0; k < recs.size(); k++) {
    // Window k: mean-free, Hamming-weighted with the scaled table, 4 |X|^2 in double.
    std::vector<float> win(256);
    float sum = 0.0f;
    for (unsigned i = 0; i < 256; i++) sum += float(s[160 * k + i]);
    for (unsigned i = 0; i < 256; i++) win[i] = float(s[160 * k + i]) - sum / 256.0f;
    std::vector<float> p(256, 0.0f);
    for (unsigned b = 1; b < 128; b++) {
      std::complex<double> x(0.0, 0.0);
      for (unsigned t = 0; t < 256; t++) {
        double w = norm * (0.54 - 0.46 * std::cos(2.0 * M_PI * t / 255.0));
        x += w * win[t] * std::polar(1.0, -2.0 * M_PI * double((b * t) % 256) / 256.0);
      }
      p[b] = float(4.0 * std::norm(x));
    }
    sPreFeature ref;
    pre.convPowSpec(p.data(), hamming::countZC(win.data(), 256), &ref);
    pre.postPreSpec(&ref);
    std::vector<float> want = recVec(&ref);
    EXPECT_NEAR(recs[k][0], want[0], 1e-3) << k;  // dB
    EXPECT_EQ(recs[k][1], want[1]) << k;
    for (unsigned i = 2; i < 26; i++) EXPECT_NEAR(recs[k][i], want[i], 1e-4 * std::fabs(want[i]) + 1e-6) << k << " " << i;
  }
}

TEST_F(LeanFrontTest, SkewedStartEqualsTheShiftedFile) {
  std::vector<int16_t> s = vadtest::makeTestSignal(320 * 12, 4);
  std::string path = audio(s);
  CLeanFront lf(config("FileNIST"));
  std::vector<std::vector<float>> base = allRecords(lf, path);
  lf.clearOhrwerk();
  for (unsigned skew : {1u, 77u, 160u, 320u, 960u}) {
    std::vector<std::vector<float>> skewed = allRecords(lf, path, int(2 * skew));
    lf.clearOhrwerk();
    // The same samples without the first `skew` ones, from the file start.
    std::vector<int16_t> rest(s.begin() + skew, s.end());
    EXPECT_EQ(skewed, allRecords(lf, audio(rest))) << skew;
    lf.clearOhrwerk();
    // A skew of whole frames is the unskewed file's frames shifted; an even
    // number of frames keeps the transform pairs, so the records are equal.
    if (skew % 320 == 0) {
      unsigned frames = skew / 160;
      ASSERT_LE(skewed.size() + frames, base.size());
      for (unsigned k = 0; k < skewed.size(); k++) EXPECT_EQ(skewed[k], base[k + frames]) << skew << " " << k;
    } else if (skew % 160 == 0) {
      for (unsigned k = 0; k < skewed.size(); k++) {
        EXPECT_NEAR(skewed[k][0], base[k + 1][0], 1e-3) << k;
        EXPECT_EQ(skewed[k][1], base[k + 1][1]) << k;
      }
    }
  }
  // 960 samples of skew on a file of 12 reads: 9 whole reads remain, 2 * 9 - 2 frames.
  EXPECT_EQ(allRecords(lf, path, 1920).size(), 16u);
}

TEST_F(LeanFrontTest, ClearAndRestartRepeatsTheRecords) {
  std::string path = audio(vadtest::makeTestSignal(320 * 5, 6), AudioFormat::Sun);
  CLeanFront lf(config("AudioFile"));
  std::vector<std::vector<float>> first = allRecords(lf, path);
  lf.clearOhrwerk();
  EXPECT_EQ(allRecords(lf, path), first);
  EXPECT_EQ(first.size(), 8u);
}

TEST_F(LeanFrontTest, SkipFrames) {
  std::string path = audio(vadtest::makeTestSignal(320 * 3, 5));  // 4 frames
  CLeanFront lf(config("FileNIST"));
  std::vector<std::vector<float>> all = allRecords(lf, path);
  ASSERT_EQ(all.size(), 4u);
  lf.clearOhrwerk();
  ASSERT_EQ(lf.startOhrwerk(path.c_str(), 0), 0);
  EXPECT_EQ(lf.skipFrames(0), 0);
  EXPECT_EQ(lf.skipFrames(-3), 0);
  EXPECT_EQ(lf.getSampleAnz(), 640u);  // only the ring's first fill
  EXPECT_EQ(lf.skipFrames(3), 0);
  EXPECT_EQ(recVec(lf.getPre()), all[2]);  // the record holds the last skipped frame
  sPreFeature* r = lf.getNextPre();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(recVec(r), all[3]);
  lf.clearOhrwerk();
  ASSERT_EQ(lf.startOhrwerk(path.c_str(), 0), 0);
  EXPECT_EQ(lf.skipFrames(5), -1);
  EXPECT_EQ(lf.getNextPre(), nullptr);
}

TEST_F(LeanFrontTest, StartFailures) {
  CLeanFront lf(config("FileILS"));
  std::string rate8k = audio(vadtest::makeTestSignal(3200, 1), AudioFormat::ILS, 8000);
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(lf.startOhrwerk(rate8k.c_str(), 0), -1); });
  EXPECT_EQ(err, "ERROR leanfront     98, 'COhrwerk' startOhrwerk: sampling frq. of " + rate8k +
                     " is 8000 Hz, wanted 16000 Hz\n");

  std::string missing = Dir.file("nothing-here");
  err = vadtest::captureStderr([&] { EXPECT_EQ(lf.startOhrwerk(missing.c_str(), 0), -1); });
  const std::string last = "ERROR leanfront     96, 'COhrwerk' startOhrwerk failed\n";
  ASSERT_GE(err.size(), last.size());
  EXPECT_EQ(err.substr(err.size() - last.size()), last);
  EXPECT_GT(err.size(), last.size());  // the reader said why first

  // Too short for the ring of 640 samples.
  std::string shortFile = audio(vadtest::makeTestSignal(639, 1), AudioFormat::ILS);
  err = vadtest::captureStderr([&] { EXPECT_EQ(lf.startOhrwerk(shortFile.c_str(), 0), -1); });
  EXPECT_EQ(err.substr(err.size() - last.size()), last);
}

TEST_F(LeanFrontTest, GetNextPreBeforeStartReports) {
  CLeanFront lf(config("FileNIST"));
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(lf.getNextPre(), nullptr); });
  EXPECT_EQ(err, "ERROR specrun      113, 'CSigAnalyse' getNextSpec: analyse not started\n");
}

TEST_F(LeanFrontTest, UnknownOrMissingDeviceEndsTheProgram) {
  FILE* bad = config("FileWAV");
  b2test::FatalResult r = b2test::runToExit([&] { CLeanFront lf(bad); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "FATAL framer        73, 'CFramerBuffer' unknown audio device: FileWAV\n");

  std::string path = Dir.file("nodevice");
  vadtest::writeFile(path, "Ohrwerk.SampleShift = 0\nOhrwerk.Preemphase = 0.0\n");
  FILE* f = std::fopen(path.c_str(), "r");
  r = b2test::runToExit([&] { CLeanFront lf(f); });
  std::fclose(f);
  EXPECT_EQ(r.status, 1);
  const std::string last = "FATAL framer        73, 'CFramerBuffer' unknown audio device: ???\n";
  ASSERT_GE(r.err.size(), last.size());
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
}

TEST_F(LeanFrontTest, MissingSettingsAreReportedInTheirOrder) {
  // An empty file: each read fails in turn, then the chain finds no device.
  std::string path = Dir.file("empty");
  vadtest::writeFile(path, "");
  FILE* f = std::fopen(path.c_str(), "r");
  b2test::FatalResult r = b2test::runToExit([&] { CLeanFront lf(f); });
  std::fclose(f);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "ERROR paramet      566, 'CParString' can't read value for: Ohrwerk.Device\n"
            "ERROR paramet      125, 'CParInt' can't read value for: Ohrwerk.SampleShift\n"
            "ERROR paramet      254, 'CParFloat' can't read value for: Ohrwerk.Preemphase\n"
            "FATAL framer        73, 'CFramerBuffer' unknown audio device: ???\n");
}

TEST_F(LeanFrontTest, SettingsAreRead) {
  // A right shift by 1 halves the samples: 6 dB less energy, the same band shape.
  std::vector<int16_t> s = vadtest::makeTestSignal(320 * 4, 12);
  std::string path = audio(s);
  CLeanFront plain(config("FileNIST"));
  CLeanFront shifted(config("FileNIST", 1));
  std::vector<std::vector<float>> a = allRecords(plain, path), b = allRecords(shifted, path);
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); k++) {
    EXPECT_NEAR(a[k][0] - b[k][0], 20.0 * std::log10(2.0), 0.05) << k;
    for (unsigned i = 4; i < 24; i++) EXPECT_NEAR(a[k][i], b[k][i], 1e-3) << k << " " << i;
  }
  // Pre-emphasis lowers the low bands' share.
  CLeanFront emph(config("FileNIST", 0, 0.97f));
  std::vector<std::vector<float>> c = allRecords(emph, path);
  ASSERT_EQ(c.size(), a.size());
  EXPECT_LT(c[2][4], a[2][4]);
  // The values read, for the window buffers that read the same signals.
  for (const char* device : {"FileILS", "FileNIST", "AudioFile"}) {
    CLeanFront lf(config(device, 2, 0.5f));
    EXPECT_STREQ(lf.getDevice(), device);
    EXPECT_EQ(lf.getSampleShift(), 2);
    EXPECT_FLOAT_EQ(lf.getPreemphase(), 0.5f);
  }
}

TEST_F(LeanFrontTest, AppendParRoundTrip) {
  CLeanFront lf(config("AudioFile", 3, 0.5f));
  std::string path = Dir.file("appended");
  FILE* f = std::fopen(path.c_str(), "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(lf.appendPar(f), 0);
  std::fclose(f);
  std::string text = vadtest::readFile(path);
  const std::string head = "// 1. Ohrwerk.  general parameters for preprocessing\n";
  ASSERT_GE(text.size(), head.size() + 2);
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - 1), "\n");
  EXPECT_LT(text.find("Ohrwerk.Device"), text.find("Ohrwerk.SampleShift"));
  EXPECT_LT(text.find("Ohrwerk.SampleShift"), text.find("Ohrwerk.Preemphase"));

  // The appended file builds the same front-end: same records on a Sun file.
  FILE* g = std::fopen(path.c_str(), "r");
  std::string sig = audio(vadtest::makeTestSignal(320 * 3, 2), AudioFormat::Sun);
  std::string err;
  std::vector<std::vector<float>> x, y;
  {
    CLeanFront copy(g);
    x = allRecords(copy, sig);
  }
  std::fclose(g);
  CLeanFront again(config("AudioFile", 3, 0.5f));
  y = allRecords(again, sig);
  // Pre-emphasis memory is shared by the process, so only the first sample of
  // each pass may differ: compare the energies loosely.
  ASSERT_EQ(x.size(), y.size());
  for (size_t k = 0; k < x.size(); k++) EXPECT_NEAR(x[k][0], y[k][0], 0.1) << k;

  std::string path2 = Dir.file("appended2");
  FILE* h = std::fopen(path2.c_str(), "w+");
  EXPECT_EQ(lf.appendOhrwerkPar(h), 0);
  std::fclose(h);
  EXPECT_EQ(vadtest::readFile(path2) + "\n", text);
}

// The view against each generation's record fields: the flat vector runs
// through the fields in their order, and the named values are those fields.
template <class TRec>
void expectViewIsTheRecord(const char* what, unsigned bands) {
  TRec rec{};
  const CPreRecordView v(rec);
  EXPECT_EQ(v.values(), &rec.TotalEnergy) << what;
  EXPECT_EQ(v.bands(), &rec.Spec[0]) << what;
  for (unsigned i = 0; i < sizeof(TRec) / sizeof(float); ++i) v.values()[i] = float(i) + 0.5f;
  EXPECT_EQ(rec.TotalEnergy, 0.5f) << what;
  EXPECT_EQ(rec.ZCRate, 1.5f) << what;
  EXPECT_EQ(rec.SumLoud, 2.5f) << what;
  EXPECT_EQ(rec.ModLoud, 3.5f) << what;
  for (unsigned b = 0; b < bands; ++b) EXPECT_EQ(rec.Spec[b], float(4 + b) + 0.5f) << what << " band " << b;
  v.totalEnergy() = -1.0f;
  v.zcRate() = -2.0f;
  v.sumLoud() = -3.0f;
  v.modLoud() = -4.0f;
  v.bands()[bands - 1] = -5.0f;
  EXPECT_EQ(rec.TotalEnergy, -1.0f) << what;
  EXPECT_EQ(rec.ZCRate, -2.0f) << what;
  EXPECT_EQ(rec.SumLoud, -3.0f) << what;
  EXPECT_EQ(rec.ModLoud, -4.0f) << what;
  EXPECT_EQ(rec.Spec[bands - 1], -5.0f) << what;
  // The read-only view of the same record reads the same places.
  const TRec& ro = rec;
  const CConstPreRecordView c(ro);
  EXPECT_EQ(c.values(), &rec.TotalEnergy) << what;
  EXPECT_EQ(&c.zcRate(), &rec.ZCRate) << what;
  EXPECT_EQ(&c.modLoud(), &rec.ModLoud) << what;
  EXPECT_EQ(c.bands() + bands - 1, &rec.Spec[bands - 1]) << what;
}

TEST(PreRecordView, NamedValuesAreTheFlatRecordsPositions) {
  expectViewIsTheRecord<sPreFeature>("current", 20);
  expectViewIsTheRecord<sDeltaFeature>("current differences", 20);
  expectViewIsTheRecord<gen2001::sPreFeature>("2001", 20);
  expectViewIsTheRecord<gen1996::sPreFeature>("1996", 25);
  // The current record's two further values follow its 20 bands.
  sPreFeature rec{};
  CPreRecordView(rec).values()[24] = 7.0f;
  CPreRecordView(rec).values()[25] = 8.0f;
  EXPECT_EQ(rec.Further[0], 7.0f);
  EXPECT_EQ(rec.Further[1], 8.0f);
}

}  // namespace
