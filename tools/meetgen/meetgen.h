// meetgen.h: writes a small synthetic meeting that vadscan can run on: channel,
// mix and table-microphone signals (NIST SPHERE), the posterior files an outside
// classifier would write beside them, and the four parameter files.
//
// The posteriors are simulated from the known script, since the classifier is not
// part of this system. One channel can be a seat without a speaker whose microphone
// carries only crosstalk from its neighbour: its posteriors say "speech" whenever
// the neighbour speaks, as a real classifier would, so only the crosstalk
// rejection can clear it.
#ifndef MEETGEN_H
#define MEETGEN_H

#include <cstdint>
#include <string>
#include <vector>

namespace meetgen {

// What WriteMeeting generates: signal length, channel and table-microphone
// counts, the seed and what the parameter files switch on.
struct sMeetingPlan {
  double Seconds = 620.0;       // length of every signal
  int NrChannels = 3;           // channel signals
  int NrPZM = 1;                // table microphones
  bool CrosstalkSeat = true;    // the last channel has no speaker, only its neighbour's crosstalk
  int CrosstalkSeats = 1;       // with CrosstalkSeat: the last this many channels are seats, seat c beside
                                // speaker c - CrosstalkSeats (1 .. channels / 2)
  uint32_t Seed = 1;
  bool Correlation = true;      // parameter files switch the correlation stages on
  bool ShortTurns = false;      // turns of 0.3 to 1.5 s, short gaps, frequent cut-ins: many short spurts
};

// A stretch of speech of one speaker, in seconds.
struct sTurn {
  int Speaker;
  double Beg, End;
};

struct sMeeting {
  std::vector<std::string> ChanFiles;  // in command-line order
  std::string MixFile;
  std::vector<std::string> PZMFiles;
  std::string OhrwerkCfg, VocSelChanCfg, VocSelChanCfg2, VocSelMixCfg;
  std::vector<sTurn> Script;
  long NrFrames = 0;  // frames of every signal (and rows of every posterior file)
  std::vector<int> ChanSkewSamples;  // leading samples of each channel file (its start skew)
  std::vector<std::string> ChanLabFiles;  // written by WriteLabels, in channel order
};

// Per frame of channel c's file read from its first sample (no start skew, as
// vadfit, vadone and the older vadscan builds read it): 1 while the speaker
// of that channel talks, else 0; a crosstalk seat has no speaker and is all 0.
// The frame's time is taken at the centre of its window.
std::vector<int> ChannelSpeechFrames(const sMeeting& m, int c);

// Writes one Zar label file per channel beside the signals ("chan<id>.lab"):
// lines "<tag> <first frame> <last frame> speech;" and "... sil;" covering
// every frame of ChannelSpeechFrames. Fills m.ChanLabFiles. 0 or -1.
int WriteLabels(sMeeting& m, const std::string& tag);

// Identity character of channel i (its file name ends in it before ".sph").
char ChannelId(int i, int nrChannels);
char PZMId(int p);

// Writes a posterior file: one row (silence, speech) per frame; 0 or -1.
int WritePosteriors(const std::string& path, const std::vector<float>& speechProb);

// Seat c hears speaker c - seats, so there must be as many speakers as seats:
// true when seats lies in 1 .. MaxCrosstalkSeats(nrChannels); a single channel
// has no seat, and takes any count from 1 on.
bool CrosstalkSeatsFit(int seats, int nrChannels);
// channels / 2, at least 1.
int MaxCrosstalkSeats(int nrChannels);

// Writes the whole meeting into dir (which must exist); fills out. 0 or -1;
// -1 before any file is written when the plan asks for seats that do not fit
// (CrosstalkSeatsFit; with CrosstalkSeat and two channels or more).
int WriteMeeting(const std::string& dir, const sMeetingPlan& plan, sMeeting& out);

// The vadscan command-line arguments for a meeting (without the program name).
std::vector<std::string> VadscanArgs(const sMeeting& m, const std::string& outName);

}  // namespace meetgen

#endif  // MEETGEN_H
