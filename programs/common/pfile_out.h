// pfile_out.h: the output pfiles of framedump and vadfit: opening, header,
// feature and label rows, closing. A failed write is reported once per file,
// through the program's own ERROR line; later rows of that file are dropped.
#ifndef PFILE_OUT_H
#define PFILE_OUT_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "feature.h"
#include "result_guard.h"

// One output pfile. Fp is null while its key is off (or after close); the file
// is closed, unreported, when the object goes.
struct sOutFile {
  std::string Name;
  FILE* Fp = nullptr;
  bool Failed = false;  // a write failed; reported once
  // What the header announced (Announced -1: no header yet) and the rows written.
  long Announced = -1;
  long Rows = 0;
  int NFeat = 0, NLab = 0;
  const char* Code = "";

  sOutFile() {}
  sOutFile(sOutFile&& o) noexcept
      : Name(std::move(o.Name)), Fp(o.Fp), Failed(o.Failed), Announced(o.Announced), Rows(o.Rows),
        NFeat(o.NFeat), NLab(o.NLab), Code(o.Code) {
    o.Fp = nullptr;
  }
  sOutFile(const sOutFile&) = delete;
  sOutFile& operator=(const sOutFile&) = delete;
  ~sOutFile() { CloseResult(Fp); }
};

// Opens every file of wanted for binary writing, in order, through OpenResult
// (under temporary names until CommitResults).
// -1 when all are open; else the index of the first that could not be opened,
// with errno still set and nothing reported.
long OpenOutFiles(const std::vector<sOutFile*>& wanted);

// Writes rows into sOutFile objects; onFail prints the program's line for a
// file that failed (errno as the failed call left it).
class CPfileWriter {
 public:
  using Report = std::function<void(const sOutFile& o)>;
  explicit CPfileWriter(Report onFail) : OnFail(std::move(onFail)) {}

  // Each does nothing (0) for a file that is not open; the row writers also
  // skip a file that failed. 0, or -1 after a failed write.
  //   The header announcing nrframe rows of nfeat features and nlab labels.
  int header(sOutFile& o, long nrframe, int nfeat, int nlab, const char* code);
  //   The row (0, f, the first len values of rec).
  int feat(sOutFile& o, long f, const sPreFeature* rec, int len);
  //   The row (0, f, label).
  int lab(sOutFile& o, long f, int32_t label);
  // Closes o when it is open. A file that got fewer (or more) rows than its
  // header announced gets its header rewritten first with the rows it holds, so
  // header and rows always agree (a file of no rows is then its header text
  // alone). -1 when o failed, at the close or before.
  int close(sOutFile& o);

 private:
  int failed(sOutFile& o);
  Report OnFail;
};

#endif  // PFILE_OUT_H
