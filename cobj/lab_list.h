// lab_list.h: label files as lists of (begin frame, end frame, name).
//
// Three text formats: Zar (tagged lines "<tag> <beg> <end> <name>;"), Kiel
// (sample position and name) and XML (the "Sync" lines of a Transcriber-style
// transcript). The list's keyword selects the format: a keyword that begins
// with a blank is Kiel (the keyword is the set of separators), "XML" is XML,
// anything else is Zar (the keyword is the tag of the label lines).
// Frames are 10 ms: 100 frames per second, 160 samples at 16 kHz.
#ifndef LAB_LIST_H
#define LAB_LIST_H

#include <cstdint>
#include <cstdio>

#include "obj.h"
#include "obj_list.h"

enum {
  kLabNameMax = 1024,   // characters of a label name and of the list keyword
  kLabLineMax = 254,    // characters of a label line; longer lines are cut
  kLabFrameShift = 160  // samples per frame at 16 kHz
};

// The frames a label may name: frames are signed 32-bit, the end of a label plus
// one (the alignment check) and a start minus one (the gap closing) must still
// be one. Frames before 0 are read as they stand; the programs bound them where
// they use them.
constexpr long kLabFrameMin = INT32_MIN + 1;
constexpr long kLabFrameMax = INT32_MAX - 1;

// What differs between the library generations of this module. The labels and
// the list take it at construction; the generations' forms are parts of their
// records (generations.h in the acoustic library).
struct SLabelGeneration {
  unsigned NameMax;        // characters kept of a label name (at most kLabNameMax)
  unsigned KeyMax;         // characters kept of the list keyword (at most kLabNameMax)
  long KielOffset;         // added to a Kiel sample position before dividing by 160
  bool HasXML;             // false: the keyword "XML" selects Zar like any other
  const char* SyncMarker;  // text that marks a Sync line of the XML format
  // Message numbers: no labels, alignment, getStartStop, getNew (out of memory).
  int NrNoLabels, NrAlign, NrStartStop, NrNew;
};
// The current form. Defined here, not with the other generations' records: this
// library is below the one that holds them, and its constructors default to it.
inline constexpr SLabelGeneration kLabGenCurrent = {
    .NameMax = kLabNameMax, .KeyMax = kLabNameMax, .KielOffset = 32, .HasXML = true, .SyncMarker = "Sync",
    .NrNoLabels = 297, .NrAlign = 303, .NrStartStop = 390, .NrNew = 556};

// One time label. BegFrame/EndFrame are -1 when not set; BegSample is the sample
// position the label was read from, -1 when the format has none.
class CObjLabel : public CObj {
 public:
  explicit CObjLabel(const SLabelGeneration& gen = kLabGenCurrent);
  // name is cut at the generation's name length.
  CObjLabel(long beg, long end, const char* name, long begSample,
            const SLabelGeneration& gen = kLabGenCurrent);
  CObjLabel(const CObjLabel& other);
  CObjLabel& operator=(const CObjLabel& other);
  ~CObjLabel() override {}

  // Byte-wise comparison of the names.
  int compare(const CObj* other) const override;
  // Read the next label of the format from f / write it to f: 0, or -1 (end of
  // file or a malformed line). readLab returns -2 after the ERROR line 306 for a
  // time that is no finite number or names a frame outside kLabFrameMin ..
  // kLabFrameMax; the list then refuses the whole file. A negative time is no
  // fault (a Zar end of -1 means not set). The base class has no format and
  // returns -1.
  virtual int readLab(const char* keyWord, FILE* f);
  virtual int writeLab(const char* keyWord, FILE* f) const;

  int32_t& getBeg() { return BegFrame; }
  int32_t& getEnd() { return EndFrame; }
  int32_t& getBegS() { return BegSample; }
  const char* getName() const { return Name; }
  // Replaces the name (cut at the generation's name length).
  void setName(const char* name);

  int32_t BegFrame;
  int32_t EndFrame;
  int32_t BegSample;
  char Name[kLabNameMax + 1];
  const SLabelGeneration* Gen;  // not owned; static
};

// Zar: the first line that contains keyWord (anywhere) is read as
// "<keyWord> %ld %ld %[^; \n\t];". Lines without the keyword are skipped; a
// keyword line without both numbers and a name ends the reading (-1).
// Written as "%s %ld %ld %s;\n".
class CObjLabZar : public CObjLabel {
 public:
  using CObjLabel::CObjLabel;
  int readLab(const char* keyWord, FILE* f) override;
  int writeLab(const char* keyWord, FILE* f) const override;
};

// Kiel: "<sample><sep><name>", keyWord being the separator set (its first
// character, the blank, ends the number). BegFrame = (sample + 32) / 160, at
// least 0; EndFrame stays -1 for the list to close. Lines without a number,
// separator or name are skipped. Written as "%9ld%s%s\n" with BegFrame.
class CObjLabKiel : public CObjLabel {
 public:
  using CObjLabel::CObjLabel;
  int readLab(const char* keyWord, FILE* f) override;
  int writeLab(const char* keyWord, FILE* f) const override;
};

// XML: a line containing "Sync" gives BegFrame = first quoted value (seconds)
// * 100, truncated; the next line up to its first tab is the name. A Sync line
// without a quoted number, or without a next line, ends the reading (-1).
// Written as "<Sync time=\"%f\"/>\n" and "%s\n".
class CObjLabXML : public CObjLabel {
 public:
  using CObjLabel::CObjLabel;
  int readLab(const char* keyWord, FILE* f) override;
  int writeLab(const char* keyWord, FILE* f) const override;
};

// An owning list of labels in file order.
class CListOfLabel {
 public:
  // Empty list; keyWord is cut at the generation's keyword length.
  explicit CListOfLabel(const char* keyWord, const SLabelGeneration& gen = kLabGenCurrent);
  // As above, then readLabels(f); on failure the list is empty.
  CListOfLabel(const char* keyWord, FILE* f, const SLabelGeneration& gen = kLabGenCurrent);
  ~CListOfLabel() {}
  CListOfLabel(const CListOfLabel&) = delete;
  CListOfLabel& operator=(const CListOfLabel&) = delete;

  // A new default label of the list's format, owned by the caller. Out of
  // memory is FATAL (exit 1).
  CObjLabel* getNew() const;
  // Replaces the content by the labels of f (read from its beginning), closes
  // the gaps of labels without an end, checks that the labels tile the frames
  // and, for XML, takes the last end from the "<Turn startTime" line.
  // 0, or -1 after an ERROR line (no labels, alignment, a refused time); the
  // list is then empty.
  int readLabels(FILE* f);
  // Writes "// write date: <ctime>\n" and every label in its format: 0, or -1.
  int writeLabels(FILE* f);

  // Name of the first label whose EndFrame is at or after frame, or null (after
  // a line on stderr). Owned by the list.
  const char* getLabelName(int frame);
  // The next run of labels whose names are none of names[0..nrNames-1] (exact),
  // from the first label that begins at or after fromFrame: start = BegFrame of
  // the run's first label, stop = EndFrame of its last label + 2 (deliberate).
  // 0, or -1 with start = stop = -1.
  int getNextStartStop(long fromFrame, long& start, long& stop, long nrNames,
                       const char* const* names);
  // Speech span between a leading label containing firstPause and a trailing
  // one containing lastPause (each looked for in the outer two labels).
  // 0 when 0 <= start < stop, else -1 (start = stop = -1) after an ERROR line.
  int getStartStop(long& start, long& stop, const char* firstPause, const char* lastPause);
  // First run of labels whose names contain neither name1 nor name2: start its
  // BegFrame, stop the BegFrame - 1 of the next label containing one of them, or
  // the last label's EndFrame. 0, or -1 after a line on stderr.
  int getFirstStartStop(long& start, long& stop, const char* name1, const char* name2);
  // EndFrame of every label but the last = next BegFrame - 1. Returns 0.
  int correctEndFrames();
  // Sets the stepping position to the last label and returns its EndFrame;
  // -1 on an empty list.
  long getEndFrameOfLastEntry();

  long getNrLabels() const { return LabelList.getNrEntries(); }
  // Label number i (from 0) with the stepping position at it, or null.
  CObjLabel* getNr(long i);
  // Stepping: the first label / the one after the last returned, or null.
  CObjLabel* getFirstLabel();
  CObjLabel* getNextLabel();
  CListOfObj& getList() { return LabelList; }
  const char* getKeyWord() const { return KeyWord; }

  char KeyWord[kLabNameMax + 1];
  CListOfObj LabelList;
  SObjEntry* Pos;
  const SLabelGeneration* Gen;  // not owned; static
};

#endif  // LAB_LIST_H
