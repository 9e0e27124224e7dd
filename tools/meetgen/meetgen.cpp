/*
 * Builds a synthetic multi-speaker meeting from a plan: a random turn script, one synthetic voice
 * per speaker, and channel, mix and table-microphone NIST files mixed from those voices block by
 * block, plus simulated posteriors, parameter texts and a readable script. WriteMeeting drives all
 * of this and fills an sMeeting. WriteLabels and VadscanArgs later read that sMeeting, so they
 * must follow it. Every random value comes from a CNoise stream seeded from plan.Seed, so the same
 * plan yields byte-identical files.
 */
#include "meetgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "byteorder.h"
#include "pfile.h"

namespace meetgen {

namespace {

const int kRate = 16000;
// At 16 kHz, 160 samples is a 10 ms frame step.
const int kFrameShift = 160;
const int kBlock = 16000;        // samples synthesised per step
const int kCrosstalkDelay = 14;  // samples from a speaker to the neighbouring microphone
const int kPZMDelay = 30;        // samples from a speaker to the table microphone
// This must be at least the largest delay used (kPZMDelay, 30), because voiceAt reads that far
// back into the history kept from the previous block.
const int kMaxDelay = 64;

// Deterministic noise: the same seed gives the same meeting on every machine.
class CNoise {
 public:
  // A seed of 0 gives state 1, which avoids the all-zero state that an xorshift generator never
  // leaves.
  explicit CNoise(uint64_t seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double uniform() {  // [0, 1)
    State ^= State >> 12;
    State ^= State << 25;
    State ^= State >> 27;
    // One xorshift step, then a multiply. The top 53 bits of the product, divided by 2^53, give a
    // value in [0, 1).
    return double((State * 0x2545F4914F6CDD1Dull) >> 11) / 9007199254740992.0;
  }
  // Near-normal with unit variance (sum of four uniforms): cheap enough for hours of audio.
  double gauss() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508075688772; }

 private:
  uint64_t State;
};

// One talker: a sawtooth at its pitch plus breath noise, shaped by a formant
// resonator and a syllable-rate envelope while the script says it speaks.
class CVoice {
 public:
  // The speaker index spreads the voices apart. Speaker 0 has F0 95 Hz, formant 550 Hz and 4.1
  // syllables/s; speaker 2 has 145 Hz, 730 Hz and 4.7/s. The seed mix gives each voice its own
  // noise stream.
  CVoice(int speaker, uint32_t seed) : Rnd(seed * 7919u + uint32_t(speaker) * 104729u + 3u) {
    F0 = 95.0 + 25.0 * speaker;
    Formant = 550.0 + 90.0 * speaker;
    SyllableRate = 4.1 + 0.3 * speaker;
    Phase = 0.0;
    // This is a two-pole resonator with pole radius 0.97 at the formant angle w, so A1 = 2r·cos w
    // and A2 = -r².
    double r = 0.97, w = 2.0 * M_PI * Formant / kRate;
    A1 = 2.0 * r * std::cos(w);
    A2 = -r * r;
  }
  // Sample at time index n; active is the smoothed 0..1 turn gate.
  double next(long n, double active) {
    Phase += F0 / kRate;
    if (Phase >= 1.0) Phase -= 1.0;
    double src = (2.0 * Phase - 1.0) * 0.7 + Rnd.gauss() * 0.3;
    // The resonator state is updated on every sample, even when active is 0, so each voice's
    // stream never pauses between turns.
    double y = src + A1 * Y1 + A2 * Y2;
    Y2 = Y1;
    Y1 = y;
    double t = double(n) / kRate;
    // The syllable envelope swings between 0.1 and 1.0.
    double syl = 0.55 + 0.45 * std::sin(2.0 * M_PI * SyllableRate * t);
    // Large values are expected here; Clip saturates them when they are written.
    return active * syl * y * 700.0;
  }

 private:
  CNoise Rnd;
  double F0, Formant, SyllableRate, Phase, A1, A2, Y1 = 0.0, Y2 = 0.0;
};

// Turns start at 0.8 s. Each speaker is drawn at random but never repeats the previous one.
// Generation stops at the first turn that would end after Seconds - 0.5, so "seconds=1" yields no
// turns at all.
std::vector<sTurn> MakeScript(const sMeetingPlan& plan, int nrSpeakers) {
  std::vector<sTurn> turns;
  if (nrSpeakers < 1) return turns;
  CNoise rnd(plan.Seed * 31u + 17u);
  double t = 0.8;
  int last = -1;
  while (true) {
    int s = int(rnd.uniform() * nrSpeakers);
    // Example with 3 speakers: after speaker 1, a draw of 1 becomes 2.
    if (nrSpeakers > 1 && s == last) s = (s + 1) % nrSpeakers;
    const bool brief = plan.ShortTurns;
    double len = brief ? 0.3 + rnd.uniform() * 1.2 : 1.5 + rnd.uniform() * 5.5;
    if (t + len > plan.Seconds - 0.5) break;
    turns.push_back({s, t, t + len});
    last = s;
    double u = rnd.uniform();
    // A cut-in starts the next turn before this one ends, which makes the two turns overlap.
    if (u < (brief ? 0.4 : 0.15) && nrSpeakers > 1)
      t += len - (brief ? 0.1 + 0.2 * rnd.uniform() : 0.3 + 0.7 * rnd.uniform());  // the next speaker cuts in
    else
      t += len + (brief ? 0.1 + 0.4 * rnd.uniform() : 0.3 + 1.4 * rnd.uniform());
  }
  // The script is returned ordered by start time.
  std::sort(turns.begin(), turns.end(), [](const sTurn& a, const sTurn& b) { return a.Beg < b.Beg; });
  return turns;
}

// Fills gate[0..len) with the 0..1 gate of a speaker for samples b0.., with
// 20 ms ramps at the turn edges.
void FillGate(const std::vector<sTurn>& script, int speaker, long b0, int len, std::vector<double>& gate) {
  // The gate buffer is reused for every speaker and block, so it must be cleared first.
  // Overlapping ramps of the same speaker keep the larger value.
  std::fill(gate.begin(), gate.begin() + len, 0.0);
  const double ramp = 0.02;
  for (const sTurn& turn : script) {
    if (turn.Speaker != speaker) continue;
    // The ramps extend 20 ms past each turn edge. A turn beginning at 1.0 s rises from sample
    // 15680 to full level at sample 16000. Turns outside the block give first > last, and the loop
    // is skipped.
    long first = std::max(b0, long((turn.Beg - ramp) * kRate));
    long last = std::min(b0 + len - 1, long((turn.End + ramp) * kRate) + 1);
    for (long n = first; n <= last; n++) {
      double t = double(n) / kRate;
      double up = std::min(1.0, (t - (turn.Beg - ramp)) / ramp);
      double down = std::min(1.0, ((turn.End + ramp) - t) / ramp);
      double g = std::max(0.0, std::min(up, down));
      if (g > gate[size_t(n - b0)]) gate[size_t(n - b0)] = g;
    }
  }
}

// Turns are half-open [Beg, End). The check is a linear scan of the whole script for each query.
bool Speaks(const std::vector<sTurn>& script, int speaker, double t) {
  for (const sTurn& turn : script)
    if (turn.Speaker == speaker && t >= turn.Beg && t < turn.End) return true;
  return false;
}

// Values saturate at the 16-bit limits; otherwise they round to nearest.
int16_t Clip(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return int16_t(std::lrint(v));
}

// Start skew in bytes of an identity character ('0'..'9', 'A'..'F').
int SkewBytes(char id) {
  // '0' gives 15·128 = 1920 bytes (960 samples), 'A' gives 640 and 'F' gives 0. Any other
  // character maps to 15, which gives 0.
  int v = (id >= '0' && id <= '9') ? id - '0' : (id >= 'A' && id <= 'F') ? id - 'A' + 10 : 15;
  return (15 - v) * 128;
}

const char kNistHeaderSize[] = "1024";

// The header is always exactly 1024 bytes, padded with spaces, matching the size written inside
// it. The NUL that snprintf adds is overwritten with a space. If the text did not fit, nothing is
// written and -1 is returned.
int WriteNistHeader(FILE* f, long nrSamples) {
  char head[1024];
  std::memset(head, ' ', sizeof head);
  int n = std::snprintf(head, sizeof head,
                        "NIST_1A\n   %s\nsample_count -i %ld\nsample_rate -i 16000\n"
                        "channel_count -i 1\nsample_n_bytes -i 2\nsample_sig_bits -i 16\n"
                        "sample_coding -s3 pcm\nsample_byte_format -s2 10\nend_head\n",
                        kNistHeaderSize, nrSamples);
  if (n < 0 || n >= int(sizeof head)) return -1;
  head[n] = ' ';
  return std::fwrite(head, 1, sizeof head, f) == sizeof head ? 0 : -1;
}

// Closing on destruction means every early return in WriteMeeting closes the files already opened.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

int WriteText(const std::string& path, const std::string& text) {
  File f(std::fopen(path.c_str(), "w"));
  if (!f) return -1;
  return std::fwrite(text.data(), 1, text.size(), f.get()) == text.size() ? 0 : -1;
}

std::string VocSelCfg(double speechMin, double silentMin) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "// posterior detector\n"
                "VadDet.Speech.Threshold = 0.5\n"
                "VadDet.Silent.Threshold = 0.5\n"
                "VadDet.Speech.MinTime = %g\n"
                "VadDet.Silent.MinTime = %g\n"
                "VadDet.Speech.Prior = 0.5\n"
                "VadDet.Silent.Prior = 0.5\n",
                speechMin, silentMin);
  return buf;
}

std::string OhrwerkCfg(const sMeetingPlan& plan, const std::vector<char>& ids) {
  std::string s =
      "// 1. Ohrwerk.  general parameters for preprocessing\n"
      "Ohrwerk.Device = FileNIST\n"
      "Ohrwerk.SampleShift = 0\n"
      "Ohrwerk.Preemphase = 0.0\n"
      "// 2. Tools.  settings of the multi-channel detector\n"
      "Tools.Result.OutputMode = XML_MULT\n"
      "Tools.Result.SpeechLabel = speech\n"
      "Tools.Result.SilentLabel = ..\n"
      "Tools.Result.SpeechOffset = 0.0\n"
      "Tools.NormSpecialFeatChan = Yes\n"
      "Tools.NormSpecialFeatChanSecondPass = No\n"
      "Tools.NormSpecialFeatChanPerc = 0.0\n";
  // For example, "Tools.NormSpecialFeatChanPercIndiv.Chan0 = 0.1", one line for each channel id.
  for (char id : ids) s += std::string("Tools.NormSpecialFeatChanPercIndiv.Chan") + id + " = 0.1\n";
  s += "Tools.NormSpecialFeatMix = No\n"
       "Tools.UseMaxToNormLoud = No\n"
       "Tools.LoudnessTauRise = 0.0\n"
       "Tools.LoudnessTauFall = 0.0\n"
       "Tools.UseModLoudTimesZCRate = Yes\n"
       "Tools.UsePZMEnergy = No\n";
  // With Correlation off, the threshold is 1.0 and the minimum correlation to the table microphone
  // is 0.0.
  s += plan.Correlation ? "Tools.CorrelationThres = 0.5\n" : "Tools.CorrelationThres = 1.0\n";
  s += "Tools.CorrelThresMinLen = 0\n"
       "Tools.CorrelationWinLen = 768\n"
       "Tools.CorrelationShift = 100.0\n";
  s += plan.Correlation ? "Tools.CorrelationToPZMMin = 0.2\n" : "Tools.CorrelationToPZMMin = 0.0\n";
  s += "Tools.BreathMinLen = 50\n"
       "Tools.BreathMaxLen = 125\n"
       "Tools.BreathMinDist = 150\n"
       "Tools.BreathMaxDist = 500\n"
       "Tools.NrConsecutiveBreath = 3\n"
       "Tools.Amplify = No\n"
       "Tools.BegFrameAmplify = 100\n"
       "Tools.NrFrameForMean = 50\n"
       "Tools.UseCorrelPerFrame = No\n"
       "Tools.UseCorrelPerSpurt = Yes\n"
       "Tools.CorrelationSmoothLen = 10\n"
       "Tools.Result.SmoothWindowLen = 41\n"
       "Tools.Result.OverlapWanted = Yes\n"
       "Tools.Result.SmoothEnergyWanted = No\n"
       "Tools.Result.SmoothEnergyDelta = 0\n"
       "Tools.UseEnergyToCorrectVocSel = No\n"
       "Tools.UseIndividualThres = No\n"
       "Tools.ModLoudMaxThres = 0.0\n"
       "Tools.ModLoudThresMinLen = 0\n"
       "Tools.ModLoudThresSaturationLen = 0\n"
       "Tools.ChanSwitchRateUpThresPercent = 0.8\n"
       "Tools.ChanSwitchRateLowThresPercent = 0.5\n"
       "Tools.Ctrl.Output = No\n"
       "Tools.Label.Keyword = ???\n";
  return s;
}

}  // namespace

char ChannelId(int i, int nrChannels) {
  (void)nrChannels;
  // Ids wrap after 16 channels; main's limit of 16 keeps them distinct. Channel 10 is 'A'.
  return "0123456789ABCDEF"[i % 16];
}

// Ids wrap after six microphones, which matches main's limit of 6.
char PZMId(int p) { return "ABCDEF"[p % 6]; }

int WritePosteriors(const std::string& path, const std::vector<float>& speechProb) {
  std::vector<float> silence(speechProb.size());
  // Each row pairs silence = 1 - speech.
  for (size_t k = 0; k < speechProb.size(); k++) silence[k] = 1.0f - speechProb[k];
  return pfileWritePosteriors(path.c_str(), silence.data(), speechProb.data(), long(speechProb.size()));
}

bool CrosstalkSeatsFit(int seats, int nrChannels) {
  // With 5 channels the maximum is 2, so 3 seats fail. With fewer than 2 channels, any count from
  // 1 is accepted.
  return seats >= 1 && (nrChannels < 2 || seats <= MaxCrosstalkSeats(nrChannels));
}

int MaxCrosstalkSeats(int nrChannels) { return std::max(1, nrChannels / 2); }

int WriteMeeting(const std::string& dir, const sMeetingPlan& plan, sMeeting& out) {
  const int N = plan.NrChannels, M = plan.NrPZM;
  if (N < 1 || M < 0 || plan.Seconds <= 0.0) return -1;
  // A single channel never becomes a seat, so it always has a speaker.
  const bool seat = plan.CrosstalkSeat && N >= 2;
  if (seat && !CrosstalkSeatsFit(plan.CrosstalkSeats, N)) return -1;
  const int seats = seat ? plan.CrosstalkSeats : 0;
  // The first N - seats channels belong to speakers and the remaining ones are seats.
  const int nrSpeakers = N - seats;
  out = sMeeting();
  out.Script = MakeScript(plan, nrSpeakers);

  const long nrSamples = long(plan.Seconds * kRate);
  // Example: 620 s is 9,920,000 samples; 9,920,000 / 320 = 31000, so 2·31000 - 2 = 61998 frames.
  out.NrFrames = 2 * (nrSamples / 320) - 2;
  if (out.NrFrames < 0) out.NrFrames = 0;

  std::vector<char> ids;
  for (int i = 0; i < N; i++) ids.push_back(ChannelId(i, N));

  // Open every signal file and write its header; channels and table
  // microphones carry their start skew as leading samples, so that frame k of
  // every signal covers the same stretch of the meeting.
  struct Sig {
    File f;
    int skipSamples;
  };
  std::vector<Sig> sigs;
  // The header's sample count includes the leading zero samples of the skew, which are written
  // right after it.
  auto open = [&](const std::string& name, int skew) -> int {
    File f(std::fopen((dir + "/" + name).c_str(), "wb"));
    if (!f || WriteNistHeader(f.get(), nrSamples + skew / 2) != 0) return -1;
    for (int k = 0; k < skew / 2; k++) {
      unsigned char z[2] = {0, 0};
      if (std::fwrite(z, 1, 2, f.get()) != 2) return -1;
    }
    sigs.push_back({std::move(f), skew / 2});
    return 0;
  };
  for (int i = 0; i < N; i++) {
    std::string name = std::string("chan") + ids[size_t(i)] + ".sph";
    out.ChanFiles.push_back(dir + "/" + name);
    out.ChanSkewSamples.push_back(SkewBytes(ids[size_t(i)]) / 2);
    if (open(name, SkewBytes(ids[size_t(i)])) != 0) return -1;
  }
  out.MixFile = dir + "/mix.sph";
  // The mix has no skew. The order of sigs is the channels, then the mix at index N, then the
  // microphones, and the mixing loop relies on this order.
  if (open("mix.sph", 0) != 0) return -1;
  for (int p = 0; p < M; p++) {
    std::string name = std::string("pzm") + PZMId(p) + ".sph";
    out.PZMFiles.push_back(dir + "/" + name);
    if (open(name, SkewBytes(PZMId(p))) != 0) return -1;
  }

  std::vector<CVoice> voices;
  for (int s = 0; s < nrSpeakers; s++) voices.emplace_back(s, plan.Seed);
  // One floor-noise stream is shared by all signals, so its draws interleave in signal order and
  // sample order.
  CNoise floor(plan.Seed * 13u + 5u);

  // Voices of the current block, with kMaxDelay samples of the previous one in front.
  std::vector<std::vector<double>> v(size_t(nrSpeakers), std::vector<double>(kBlock + kMaxDelay, 0.0));
  std::vector<unsigned char> buf(size_t(kBlock) * 2);
  std::vector<double> gate(static_cast<size_t>(kBlock));
  for (long b0 = 0; b0 < nrSamples; b0 += kBlock) {
    const int len = int(std::min<long>(kBlock, nrSamples - b0));
    for (int s = 0; s < nrSpeakers; s++) {
      auto& vs = v[size_t(s)];
      // The last kMaxDelay samples of the previous block move to the front, so delayed reads at
      // the start of a block see real history (zeros in the first block).
      std::copy(vs.begin() + kBlock, vs.end(), vs.begin());
      FillGate(out.Script, s, b0, len, gate);
      for (int k = 0; k < len; k++) vs[size_t(kMaxDelay + k)] = voices[size_t(s)].next(b0 + k, gate[size_t(k)]);
    }
    // This reads speaker s delay samples before sample k of the current block.
    auto voiceAt = [&](int s, int k, int delay) { return v[size_t(s)][size_t(kMaxDelay + k - delay)]; };
    for (size_t sig = 0; sig < sigs.size(); sig++) {
      for (int k = 0; k < len; k++) {
        double x = 0.0;
        if (int(sig) < N) {
          int c = int(sig);
          // A speaker channel carries its own voice plus 0.04 of every other voice, delayed by 14
          // samples.
          if (c < nrSpeakers) {
            x = voiceAt(c, k, 0);
            for (int o = 0; o < nrSpeakers; o++)
              if (o != c) x += 0.04 * voiceAt(o, k, kCrosstalkDelay);
          } else {
            // Seat c hears speaker c - seats. Example: with 4 channels and 2 seats, channels 2 and
            // 3 hear speakers 0 and 1.
            x = 0.3 * voiceAt(c - seats, k, kCrosstalkDelay);  // empty seat beside a speaker
          }
          x += 20.0 * floor.gauss();
        } else if (int(sig) == N) {
          for (int o = 0; o < nrSpeakers; o++) x += 0.5 * voiceAt(o, k, 0);
          x += 10.0 * floor.gauss();
        } else {
          for (int o = 0; o < nrSpeakers; o++) x += 0.25 * voiceAt(o, k, kPZMDelay);
          x += 40.0 * floor.gauss();
        }
        // Samples are stored big-endian, matching the header's byte format "10".
        writeBE16(&buf[size_t(2 * k)], uint16_t(Clip(x)));
      }
      if (std::fwrite(buf.data(), 1, size_t(len) * 2, sigs[sig].f.get()) != size_t(len) * 2) return -1;
    }
  }
  // Clearing the vector closes every signal file before the posteriors are written.
  sigs.clear();

  // Posteriors: what a good classifier would say at the centre of each frame.
  CNoise jitter(plan.Seed * 101u + 7u);
  auto post = [&](bool speech) {
    // Speech frames fall in 0.86..0.94 and silence frames in 0.02..0.10.
    double p = speech ? 0.9 + 0.08 * (jitter.uniform() - 0.5) : 0.06 + 0.08 * (jitter.uniform() - 0.5);
    return float(p);
  };
  std::vector<float> prob(size_t(out.NrFrames));
  // c == N is the mix, which is speech whenever any speaker talks.
  for (int c = 0; c <= N; c++) {
    for (long k = 0; k < out.NrFrames; k++) {
      // Example: frame 100 falls at (16000 + 128) / 16000 = 1.008 s.
      double t = double(kFrameShift * k + 128) / kRate;
      bool speech = false;
      if (c == N) {
        for (int s = 0; s < nrSpeakers; s++) speech = speech || Speaks(out.Script, s, t);
      } else {
        // A seat's posteriors follow the speaker it sits beside.
        speech = Speaks(out.Script, c < nrSpeakers ? c : c - seats, t);
      }
      prob[size_t(k)] = post(speech);
    }
    std::string name = (c == N ? out.MixFile : out.ChanFiles[size_t(c)]) + ".apost";
    if (WritePosteriors(name, prob) != 0) return -1;
  }

  out.OhrwerkCfg = dir + "/ohrwerk.cfg";
  out.VocSelChanCfg = dir + "/vocsel-chan.cfg";
  out.VocSelChanCfg2 = dir + "/vocsel-chan2.cfg";
  out.VocSelMixCfg = dir + "/vocsel-mix.cfg";
  if (WriteText(out.OhrwerkCfg, OhrwerkCfg(plan, ids)) != 0) return -1;
  if (WriteText(out.VocSelChanCfg, VocSelCfg(0.2, 0.2)) != 0) return -1;
  if (WriteText(out.VocSelChanCfg2, VocSelCfg(0.1, 0.3)) != 0) return -1;
  if (WriteText(out.VocSelMixCfg, VocSelCfg(0.2, 0.2)) != 0) return -1;

  std::string script = "# speaker begin end (seconds); speaker s talks into channel s\n";
  for (const sTurn& t : out.Script) {
    char line[96];
    std::snprintf(line, sizeof line, "%d %.2f %.2f\n", t.Speaker, t.Beg, t.End);
    script += line;
  }
  if (WriteText(dir + "/script.txt", script) != 0) return -1;
  return 0;
}

std::vector<int> ChannelSpeechFrames(const sMeeting& m, int c) {
  std::vector<int> flag(size_t(m.NrFrames), 0);
  const int nrChannels = int(m.ChanFiles.size());
  // A channel without turns of its own is the crosstalk seat.
  bool seat = true;
  // A channel is treated as a seat when no turn names it; any such channel, or an index out of
  // range, gets all zeros.
  for (const sTurn& t : m.Script) seat = seat && t.Speaker != c;
  if (c < 0 || c >= nrChannels || seat) return flag;
  const int skew = c < int(m.ChanSkewSamples.size()) ? m.ChanSkewSamples[size_t(c)] : 0;
  for (long k = 0; k < m.NrFrames; k++) {
    // The skew moves the time back. For channel '0' (960 samples), frame 100 falls at (16128 -
    // 960) / 16000 = 0.948 s.
    double t = double(kFrameShift * k + 128 - skew) / kRate;
    flag[size_t(k)] = Speaks(m.Script, c, t) ? 1 : 0;
  }
  return flag;
}

int WriteLabels(sMeeting& m, const std::string& tag) {
  m.ChanLabFiles.clear();
  for (size_t c = 0; c < m.ChanFiles.size(); c++) {
    std::vector<int> flag = ChannelSpeechFrames(m, int(c));
    std::string text = "// labels of " + m.ChanFiles[c] + " in frames\n";
    for (long b = 0; b < m.NrFrames;) {
      long e = b;
      while (e + 1 < m.NrFrames && flag[size_t(e + 1)] == flag[size_t(b)]) e++;
      text += tag + " " + std::to_string(b) + " " + std::to_string(e) + (flag[size_t(b)] ? " speech;\n" : " sil;\n");
      b = e + 1;
    }
    std::string path = m.ChanFiles[c];
    // The last four characters (".sph") are replaced.
    path = path.substr(0, path.size() - 4) + ".lab";  // chan<id>.sph -> chan<id>.lab
    if (WriteText(path, text) != 0) return -1;
    m.ChanLabFiles.push_back(path);
  }
  return 0;
}

std::vector<std::string> VadscanArgs(const sMeeting& m, const std::string& outName) {
  std::vector<std::string> a = {m.OhrwerkCfg, m.VocSelChanCfg, m.VocSelChanCfg2, m.VocSelMixCfg};
  a.insert(a.end(), m.ChanFiles.begin(), m.ChanFiles.end());
  a.push_back(m.MixFile);
  a.push_back(outName);
  a.insert(a.end(), m.PZMFiles.begin(), m.PZMFiles.end());
  // The table-microphone count comes last, after the microphone files themselves.
  a.push_back(std::to_string(m.PZMFiles.size()));
  return a;
}

}  // namespace meetgen
