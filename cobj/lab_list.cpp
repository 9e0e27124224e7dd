// lab_list: label files in the Zar, Kiel and XML formats as owning label lists.
#include "lab_list.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "dbg_mess.h"
#include "file_bound.h"

static const char* const kModule = "lab_list";

// Copies at most n characters of src into dst (room for n + 1).
static void copyCut(char* dst, const char* src, unsigned n) {
  size_t len = src ? std::strlen(src) : 0;
  if (len > n) len = n;
  if (len) std::memcpy(dst, src, len);
  dst[len] = '\0';
}

// Reads one line into buf (room for kLabLineMax + 1) without its line end; the
// part of a longer line beyond kLabLineMax characters is read and dropped so it
// never poses as a line of its own. false at the end of the file. No line reads
// past the file's size, so a device such as /dev/zero ends the reading at once.
static bool readLine(FILE* f, char* buf) {
  size_t n = 0;
  int c;
  bool any = false;
  for (long left = FileBytesLeft(f); left > 0 && (c = std::fgetc(f)) != EOF; --left) {
    any = true;
    if (c == '\n') break;
    if (n < kLabLineMax) buf[n++] = static_cast<char>(c);
  }
  buf[n] = '\0';
  return any;
}

// Reports a label time that the frame fields cannot hold (306).
static void badTime(const char* text) {
  DbgError(kModule, 306, "'CListOfLabel' label time out of range:", text);
}

// A decimal number at p (white space before it skipped) as strtol reads it:
// 1 with v and p moved past it; 0 when there is no number; -1 when it does not
// fit into a long.
static int readLong(const char*& p, long& v) {
  char* end = nullptr;
  errno = 0;
  long x = std::strtol(p, &end, 10);
  if (end == p) return 0;
  if (errno == ERANGE) return -1;
  v = x;
  p = end;
  return 1;
}

// The piece after the first double quote up to the next one (or the end) as a
// number of seconds turned into frames (truncated toward zero, deliberately:
// 0.29 s gives frame 28). piece counts the quoted values from 1. 0 when the
// line has fewer quoted values or the value is no number; -1 when the time is
// no finite number or its frame lies outside kLabFrameMin .. kLabFrameMax.
static int quotedFrame(const char* line, int piece, long& frame) {
  const char* p = line;
  for (int i = 0; i < 2 * piece - 1; ++i) {
    p = std::strchr(p, '"');
    if (!p) return 0;
    ++p;
  }
  char* end = nullptr;
  double t = std::strtod(p, &end);
  if (end == p) return 0;
  double f = t * 100.0;
  // note: the test is written so that NaN fails it
  if (!(f > static_cast<double>(kLabFrameMin) - 1.0 && f < static_cast<double>(kLabFrameMax) + 1.0)) return -1;
  frame = static_cast<long>(f);
  return 1;
}

// ---------------------------------------------------------------- CObjLabel

CObjLabel::CObjLabel(const SLabelGeneration& gen)
    : BegFrame(-1), EndFrame(-1), BegSample(-1), Gen(&gen) {
  Name[0] = '\0';
}

CObjLabel::CObjLabel(long beg, long end, const char* name, long begSample,
                     const SLabelGeneration& gen)
    : BegFrame(static_cast<int32_t>(beg)),
      EndFrame(static_cast<int32_t>(end)),
      BegSample(static_cast<int32_t>(begSample)),
      Gen(&gen) {
  setName(name);
}

CObjLabel::CObjLabel(const CObjLabel& other)
    : CObj(other),
      BegFrame(other.BegFrame),
      EndFrame(other.EndFrame),
      BegSample(other.BegSample),
      Gen(other.Gen) {
  std::memcpy(Name, other.Name, sizeof(Name));
}

CObjLabel& CObjLabel::operator=(const CObjLabel& other) {
  if (this != &other) {
    BegFrame = other.BegFrame;
    EndFrame = other.EndFrame;
    BegSample = other.BegSample;
    Gen = other.Gen;
    std::memcpy(Name, other.Name, sizeof(Name));
  }
  return *this;
}

void CObjLabel::setName(const char* name) { copyCut(Name, name, Gen->NameMax); }

int CObjLabel::compare(const CObj* other) const {
  return std::strcmp(Name, static_cast<const CObjLabel*>(other)->Name);
}

int CObjLabel::readLab(const char* keyWord, FILE* f) {
  (void)keyWord;
  (void)f;
  return -1;
}

int CObjLabel::writeLab(const char* keyWord, FILE* f) const {
  (void)keyWord;
  (void)f;
  return -1;
}

// ---------------------------------------------------------------- Zar

int CObjLabZar::readLab(const char* keyWord, FILE* f) {
  char line[kLabLineMax + 1];
  while (readLine(f, line)) {
    const char* at = std::strstr(line, keyWord);
    if (!at) continue;
    // As "%ld %ld %254[^; \n\t]" reads it, with numbers that do not fit refused.
    const char* p = at + std::strlen(keyWord);
    long beg = 0, end = 0;
    int rb = readLong(p, beg);
    int re = rb == 1 ? readLong(p, end) : 0;
    auto frameOk = [](long v) { return v >= kLabFrameMin && v <= kLabFrameMax; };
    if (rb < 0 || re < 0 || (re == 1 && !(frameOk(beg) && frameOk(end)))) {
      badTime(line);
      return -2;
    }
    if (re != 1) return -1;  // a malformed tagged line ends the reading
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    size_t n = std::strcspn(p, "; \n\t");
    if (n == 0) return -1;
    char name[kLabLineMax + 1];
    copyCut(name, p, static_cast<unsigned>(n < size_t(kLabLineMax) ? n : size_t(kLabLineMax)));
    BegFrame = static_cast<int32_t>(beg);
    EndFrame = static_cast<int32_t>(end);
    BegSample = -1;
    setName(name);
    return 0;
  }
  return -1;
}

int CObjLabZar::writeLab(const char* keyWord, FILE* f) const {
  return std::fprintf(f, "%s %ld %ld %s;\n", keyWord, static_cast<long>(BegFrame),
                      static_cast<long>(EndFrame), Name) < 0
             ? -1
             : 0;
}

// ---------------------------------------------------------------- Kiel

int CObjLabKiel::readLab(const char* keyWord, FILE* f) {
  char line[kLabLineMax + 1];
  const char sep = keyWord[0];
  if (sep == '\0') return -1;
  while (readLine(f, line)) {
    char* num = line + std::strspn(line, keyWord);
    char* cut = std::strchr(num, sep);
    if (!cut) continue;
    *cut = '\0';
    long sample = 0;
    char name[kLabLineMax + 1];
    const char* p = num;
    int rs = readLong(p, sample);
    if (rs == 0) continue;
    if (std::sscanf(cut + 1, "%254s", name) != 1) continue;
    // BegSample is 32-bit, and the sum below must not overflow.
    if (rs < 0 || sample < INT32_MIN || sample > INT32_MAX) {
      badTime(num);
      return -2;
    }
    long frame = (sample + Gen->KielOffset) / kLabFrameShift;
    BegFrame = static_cast<int32_t>(frame < 0 ? 0 : frame);
    EndFrame = -1;
    BegSample = static_cast<int32_t>(sample);
    setName(name);
    return 0;
  }
  return -1;
}

int CObjLabKiel::writeLab(const char* keyWord, FILE* f) const {
  return std::fprintf(f, "%9ld%s%s\n", static_cast<long>(BegFrame), keyWord, Name) < 0 ? -1 : 0;
}

// ---------------------------------------------------------------- XML

int CObjLabXML::readLab(const char* keyWord, FILE* f) {
  (void)keyWord;
  char line[kLabLineMax + 1];
  while (readLine(f, line)) {
    if (!std::strstr(line, Gen->SyncMarker)) continue;
    // The first quoted value is taken, whatever attribute it belongs to.
    long frame = 0;
    int rq = quotedFrame(line, 1, frame);
    if (rq < 0) {
      badTime(line);
      return -2;
    }
    if (rq == 0) return -1;
    BegFrame = static_cast<int32_t>(frame);
    EndFrame = -1;
    BegSample = -1;
    if (!readLine(f, line)) {
      std::fprintf(stderr, "Sorry, can't read label for sync time %d\n", static_cast<int>(BegFrame));
      return -1;
    }
    line[std::strcspn(line, "\t")] = '\0';
    setName(line);
    return 0;
  }
  return -1;
}

int CObjLabXML::writeLab(const char* keyWord, FILE* f) const {
  (void)keyWord;
  if (std::fprintf(f, "<Sync time=\"%f\"/>\n", BegFrame / 100.0) < 0) return -1;
  return std::fprintf(f, "%s\n", Name) < 0 ? -1 : 0;
}

// ---------------------------------------------------------------- CListOfLabel

CListOfLabel::CListOfLabel(const char* keyWord, const SLabelGeneration& gen)
    : Pos(nullptr), Gen(&gen) {
  copyCut(KeyWord, keyWord, gen.KeyMax);
}

CListOfLabel::CListOfLabel(const char* keyWord, FILE* f, const SLabelGeneration& gen)
    : CListOfLabel(keyWord, gen) {
  readLabels(f);
}

CObjLabel* CListOfLabel::getNew() const {
  CObjLabel* lab;
  if (KeyWord[0] == ' ')
    lab = new (std::nothrow) CObjLabKiel(*Gen);
  else if (Gen->HasXML && std::strcmp(KeyWord, "XML") == 0)
    lab = new (std::nothrow) CObjLabXML(*Gen);
  else
    lab = new (std::nothrow) CObjLabZar(*Gen);
  if (!lab) DbgFatal(kModule, Gen->NrNew, "CListOfLabel :: getNew: out of memory");
  return lab;
}

int CListOfLabel::readLabels(FILE* f) {
  LabelList.removeAll();
  Pos = nullptr;
  std::rewind(f);
  for (;;) {
    CObjLabel* lab = getNew();
    int rc = lab->readLab(KeyWord, f);
    if (rc != 0) {
      delete lab;
      if (rc < -1) {  // a refused time: the file is refused, not cut short
        LabelList.removeAll();
        return -1;
      }
      break;
    }
    LabelList.addTail(lab);
  }
  if (LabelList.isEmpty()) {
    DbgError(kModule, Gen->NrNoLabels, "'CListOfLabel' can't find labels in file");
    return -1;
  }
  for (SObjEntry* e = LabelList.getHead(); e && e->Next; e = e->Next) {
    CObjLabel* l1 = static_cast<CObjLabel*>(e->ObjPtr);
    const CObjLabel* l2 = static_cast<const CObjLabel*>(e->Next->ObjPtr);
    if (l1->EndFrame == -1) {
      l1->EndFrame = l2->BegFrame - 1;
    } else if (l1->EndFrame + 1 != l2->BegFrame) {
      DbgError(kModule, Gen->NrAlign, "'CListOfLabel' alignment error in label data");
      LabelList.removeAll();
      return -1;
    }
  }
  if (Gen->HasXML && std::strcmp(KeyWord, "XML") == 0) {
    // The turn's end time (its second quoted value) closes the last label. A
    // Turn line without it ends the search; the last label keeps -1.
    std::rewind(f);
    char line[kLabLineMax + 1];
    while (readLine(f, line)) {
      if (std::strncmp(line, "<Turn startTime", 15) != 0) continue;
      long frame = 0;
      int rq = quotedFrame(line, 2, frame);
      if (rq < 0) {
        badTime(line);
        LabelList.removeAll();
        return -1;
      }
      if (rq > 0) static_cast<CObjLabel*>(LabelList.tail())->EndFrame = static_cast<int32_t>(frame);
      break;
    }
  }
  return 0;
}

int CListOfLabel::writeLabels(FILE* f) {
  time_t now = std::time(nullptr);
  const char* date = std::ctime(&now);
  // ctime's text brings its own line end, so an empty line follows.
  int bad = std::fprintf(f, "// write date: %s\n", date ? date : "\n") < 0;
  for (SObjEntry* e = LabelList.getHead(); e && !bad; e = e->Next)
    bad = static_cast<const CObjLabel*>(e->ObjPtr)->writeLab(KeyWord, f) != 0;
  if (bad) {
    DbgError(kModule, 338, "CListOfLabel :: writeLabels: can't write label to file");
    return -1;
  }
  return 0;
}

const char* CListOfLabel::getLabelName(int frame) {
  for (SObjEntry* e = LabelList.getHead(); e; e = e->Next) {
    const CObjLabel* l = static_cast<const CObjLabel*>(e->ObjPtr);
    if (l->EndFrame >= frame) return l->Name;
  }
  std::fprintf(stderr, "Sorry, no further speech portion found!\n");
  return nullptr;
}

static bool isListed(const char* name, long nrNames, const char* const* names) {
  for (long i = 0; i < nrNames; ++i)
    if (names[i] && std::strcmp(name, names[i]) == 0) return true;
  return false;
}

int CListOfLabel::getNextStartStop(long fromFrame, long& start, long& stop, long nrNames,
                                   const char* const* names) {
  start = stop = -1;
  SObjEntry* e = LabelList.getHead();
  while (e && static_cast<const CObjLabel*>(e->ObjPtr)->BegFrame < fromFrame) e = e->Next;
  while (e && isListed(static_cast<const CObjLabel*>(e->ObjPtr)->Name, nrNames, names)) e = e->Next;
  if (!e) return -1;
  start = static_cast<const CObjLabel*>(e->ObjPtr)->BegFrame;
  SObjEntry* last = e;
  for (e = e->Next; e && !isListed(static_cast<const CObjLabel*>(e->ObjPtr)->Name, nrNames, names);
       e = e->Next)
    last = e;
  // Two past the run's last frame: callers rely on this exact value.
  stop = static_cast<long>(static_cast<const CObjLabel*>(last->ObjPtr)->EndFrame) + 2;
  return 0;
}

static bool contains(const SObjEntry* e, const char* text) {
  if (!e || !e->ObjPtr || !text) return false;
  const char* name = static_cast<const CObjLabel*>(e->ObjPtr)->Name;
  return std::strstr(name, text) != nullptr;
}

int CListOfLabel::getStartStop(long& start, long& stop, const char* firstPause,
                               const char* lastPause) {
  SObjEntry* first = LabelList.getHead();
  SObjEntry* last = LabelList.getTail();
  if (first) {
    // With one label the missing neighbour contains no pause name.
    SObjEntry* second = first->Next;
    SObjEntry* beforeLast = last->Prev;
    const CObjLabel* lf = static_cast<const CObjLabel*>(first->ObjPtr);
    const CObjLabel* ll = static_cast<const CObjLabel*>(last->ObjPtr);
    if (contains(first, firstPause))
      start = static_cast<long>(lf->EndFrame) + 1;
    else if (contains(second, firstPause))
      start = static_cast<long>(static_cast<const CObjLabel*>(second->ObjPtr)->EndFrame) + 1;
    else
      start = lf->BegFrame;
    if (contains(last, lastPause))
      stop = static_cast<long>(ll->BegFrame) - 1;
    else if (contains(beforeLast, lastPause))
      stop = static_cast<long>(static_cast<const CObjLabel*>(beforeLast->ObjPtr)->BegFrame) - 1;
    else
      stop = ll->EndFrame;
    if (0 <= start && start < stop) return 0;
  }
  start = stop = -1;
  DbgError(kModule, Gen->NrStartStop, "CListOfLabel :: getStartStop: no valid speech portion found");
  return -1;
}

int CListOfLabel::getFirstStartStop(long& start, long& stop, const char* name1, const char* name2) {
  SObjEntry* e = LabelList.getHead();
  while (e && (contains(e, name1) || contains(e, name2))) e = e->Next;
  if (!e) {
    std::fprintf(stderr, "No valid speech portion found!\n");
    return -1;
  }
  start = static_cast<const CObjLabel*>(e->ObjPtr)->BegFrame;
  if (!e->Next) {
    std::fprintf(stderr, "No valid end of speech portion found!\n");
    return -1;
  }
  for (e = e->Next; e; e = e->Next) {
    if (contains(e, name1) || contains(e, name2)) {
      stop = static_cast<long>(static_cast<const CObjLabel*>(e->ObjPtr)->BegFrame) - 1;
      return 0;
    }
  }
  stop = static_cast<const CObjLabel*>(LabelList.tail())->EndFrame;
  return 0;
}

int CListOfLabel::correctEndFrames() {
  for (SObjEntry* e = LabelList.getHead(); e && e->Next; e = e->Next)
    static_cast<CObjLabel*>(e->ObjPtr)->EndFrame =
        static_cast<const CObjLabel*>(e->Next->ObjPtr)->BegFrame - 1;
  return 0;
}

long CListOfLabel::getEndFrameOfLastEntry() {
  Pos = LabelList.getTail();
  return Pos ? static_cast<const CObjLabel*>(Pos->ObjPtr)->EndFrame : -1;
}

CObjLabel* CListOfLabel::getNr(long i) {
  if (i < 0) return nullptr;
  Pos = LabelList.getHead();
  while (Pos && i-- > 0) Pos = Pos->Next;
  return Pos ? static_cast<CObjLabel*>(Pos->ObjPtr) : nullptr;
}

CObjLabel* CListOfLabel::getFirstLabel() {
  Pos = LabelList.getHead();
  return Pos ? static_cast<CObjLabel*>(Pos->ObjPtr) : nullptr;
}

CObjLabel* CListOfLabel::getNextLabel() {
  if (Pos) Pos = Pos->Next;
  return Pos ? static_cast<CObjLabel*>(Pos->ObjPtr) : nullptr;
}
