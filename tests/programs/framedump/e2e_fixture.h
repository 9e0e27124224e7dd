// e2e_fixture.h: what the end-to-end tests of framedump and vadfit share: signals
// made of quiet and loud stretches, label files, a pfile reader written from the
// layout (independent of the library's reader) and the front-end as oracle.
#ifndef E2E_FIXTURE_H
#define E2E_FIXTURE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "audiofiles.h"
#include "byteorder.h"
#include "feature.h"
#include "leanfront.h"
#include "seeded_noise.h"
#include "testsupport.h"

namespace e2e {

enum { kFrameShift = 160, kDataOffset = 32768 };

// Samples of a signal of nframes frames (2R - 2 frames from R reads of 320):
// quiet noise, and loud tones plus noise on the frame ranges given (first, last).
inline std::vector<int16_t> MakeSignal(long nframes, const std::vector<std::pair<long, long>>& loud,
                                       uint32_t seed, double loudAmp = 6000.0, double quietAmp = 40.0,
                                       long extraSamples = 0) {
  long reads = nframes / 2 + 1;
  size_t n = size_t(reads * 320 + extraSamples);
  std::vector<double> amp(n, quietAmp);
  for (auto& r : loud)
    for (long s = r.first * kFrameShift; s < (r.second + 1) * kFrameShift + 96 && s < long(n); s++)
      if (s >= 0) amp[size_t(s)] = loudAmp;
  std::vector<int16_t> out(n);
  vadtest::SeededNoise rng(vadtest::spreadSeed(seed));
  for (size_t i = 0; i < n; i++) {
    double noise = double(rng.symmetric());
    double tone = amp[i] > quietAmp ? 0.6 * std::sin(0.05 * double(i) * (1.0 + 0.1 * seed)) : 0.0;
    out[i] = int16_t(std::lround(amp[i] * (0.7 * noise + tone)));
  }
  return out;
}

inline std::vector<int16_t> MixOf(const std::vector<std::vector<int16_t>>& sigs, double gain) {
  size_t n = sigs.at(0).size();
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; i++) {
    double s = 0;
    for (auto& v : sigs) s += i < v.size() ? v[i] : 0;
    out[i] = int16_t(std::lround(std::max(-32000.0, std::min(32000.0, s * gain))));
  }
  return out;
}

// Zar label file: "<tag> <beg> <end> <name>;" per label.
struct sLab {
  long Beg, End;
  std::string Name;
};
inline std::string ZarText(const std::string& tag, const std::vector<sLab>& labs) {
  std::string t = "// labels\n";
  for (auto& l : labs) t += tag + " " + std::to_string(l.Beg) + " " + std::to_string(l.End) + " " + l.Name + ";\n";
  return t;
}
// XML transcript: one Sync line per label start; with withTurn the Turn line
// gives the end of the last label (endSeconds).
inline std::string XmlText(const std::vector<sLab>& labs, double endSeconds, bool withTurn) {
  std::string t = "<?xml version=\"1.0\"?>\n<Trans>\n<Episode>\n<Section type=\"report\">\n";
  char line[128];
  if (withTurn) {
    std::snprintf(line, sizeof line, "<Turn startTime=\"0\" endTime=\"%.2f\">\n", endSeconds);
    t += line;
  }
  for (auto& l : labs) {
    std::snprintf(line, sizeof line, "<Sync time=\"%.2f\"/>\n", double(l.Beg) / 100.0);
    t += line;
    t += l.Name + "\n";
  }
  t += "</Turn>\n</Section>\n</Episode>\n</Trans>\n";
  return t;
}

// A pfile read from its bytes: the nine header lines and the rows as raw words.
struct sPfile {
  bool Ok = false;
  std::vector<std::string> Header;
  std::vector<std::vector<uint32_t>> Rows;
  size_t Size = 0;
  bool ZeroGap = true;  // bytes between the header text and 32768 are zero
  float f(size_t row, size_t col) const {
    unsigned char b[4];
    writeBE32(b, Rows[row][col]);
    return readBEFloat(b);
  }
  int32_t i(size_t row, size_t col) const { return int32_t(Rows[row][col]); }
};

inline sPfile ReadPfile(const std::string& path, size_t ncol) {
  sPfile p;
  std::string bytes = vadtest::readFile(path);
  p.Size = bytes.size();
  if (bytes.size() < 64) return p;
  size_t pos = 0;
  for (int k = 0; k < 9; k++) {
    size_t nl = bytes.find('\n', pos);
    if (nl == std::string::npos || nl >= kDataOffset) return p;
    p.Header.push_back(bytes.substr(pos, nl - pos));
    pos = nl + 1;
  }
  for (size_t b = pos; b < kDataOffset && b < bytes.size(); b++)
    if (bytes[b] != '\0') p.ZeroGap = false;
  if (bytes.size() < kDataOffset) {
    p.Ok = bytes.size() == pos;  // no rows: the header text alone
    return p;
  }
  size_t rowBytes = 4 * ncol;
  if ((bytes.size() - kDataOffset) % rowBytes != 0) return p;
  for (size_t off = kDataOffset; off < bytes.size(); off += rowBytes) {
    std::vector<uint32_t> row;
    for (size_t c = 0; c < ncol; c++)
      row.push_back(readBE32(reinterpret_cast<const unsigned char*>(bytes.data() + off + 4 * c)));
    p.Rows.push_back(row);
  }
  p.Ok = true;
  return p;
}

// Every record the front-end yields for a file started at skew bytes, read with
// the same parameter file as the programs (the oracle of the exported rows).
inline std::vector<sPreFeature> FrontEndRecords(const std::string& cfg, const std::string& name, int skew) {
  std::vector<sPreFeature> recs;
  FILE* f = std::fopen(cfg.c_str(), "r");
  if (!f) return recs;
  {
    CLeanFront front(f);
    if (front.startOhrwerk(name.c_str(), skew) == 0)
      while (sPreFeature* r = front.getNextPre()) recs.push_back(*r);
    front.clearOhrwerk();
  }
  std::fclose(f);
  return recs;
}

inline const char* const kFrontEndKeys =
    "Ohrwerk.Device = FileILS\n"
    "Ohrwerk.SampleShift = 0\n"
    "Ohrwerk.Preemphase = 0.0\n";

}  // namespace e2e

#endif  // E2E_FIXTURE_H
