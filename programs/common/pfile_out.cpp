#include "pfile_out.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "featcalc.h"
#include "pfile.h"
#include "result_guard.h"

long OpenOutFiles(const std::vector<sOutFile*>& wanted) {
  for (size_t k = 0; k < wanted.size(); k++) {
    wanted[k]->Fp = OpenResult(wanted[k]->Name, "wb");
    if (!wanted[k]->Fp) return long(k);
  }
  return -1;
}

int CPfileWriter::failed(sOutFile& o) {
  const int err = errno ? errno : EIO;
  if (o.Fp) FailResult(o.Fp, err);  // never named, whatever its close says
  errno = err;
  if (!o.Failed && OnFail) OnFail(o);
  o.Failed = true;
  return -1;
}

int CPfileWriter::header(sOutFile& o, long nrframe, int nfeat, int nlab, const char* code) {
  if (!o.Fp) return 0;
  if (pfileWriteHeader(o.Fp, nrframe, nfeat, nlab, code) != 0) return failed(o);
  o.Announced = nrframe;
  o.Rows = 0;
  o.NFeat = nfeat;
  o.NLab = nlab;
  o.Code = code;
  return 0;
}

// The header of o rewritten for the rows it holds. The old text was at least as
// long (a count of fewer rows has no more digits), so its leftover bytes become
// the zero bytes of the header area; with no rows the file ends after the text.
static bool fixRowCount(sOutFile& o) {
  const std::string old = pfileHeaderText(o.Announced, o.NFeat, o.NLab, o.Code);
  std::string text = pfileHeaderText(o.Rows, o.NFeat, o.NLab, o.Code);
  if (text.size() < old.size()) text.append(old.size() - text.size(), '\0');
  errno = 0;
  if (std::fseek(o.Fp, 0, SEEK_SET) != 0 || std::fwrite(text.data(), 1, text.size(), o.Fp) != text.size() ||
      std::fflush(o.Fp) != 0)
    return false;
  struct stat st;
  // A device written directly (/dev/null) has no length to cut.
  if (o.Rows == 0 && ::fstat(::fileno(o.Fp), &st) == 0 && S_ISREG(st.st_mode)) {
    const std::string bare = pfileHeaderText(0, o.NFeat, o.NLab, o.Code);
    if (::ftruncate(::fileno(o.Fp), off_t(bare.size())) != 0) return false;
  }
  return true;
}

int CPfileWriter::feat(sOutFile& o, long f, const sPreFeature* rec, int len) {
  if (!o.Fp || o.Failed) return 0;
  if (pfileWriteRow(o.Fp, 0, int32_t(f), CConstPreRecordView(*rec).values(), len, nullptr, 0) != 0) return failed(o);
  o.Rows++;
  return 0;
}

int CPfileWriter::lab(sOutFile& o, long f, int32_t label) {
  if (!o.Fp || o.Failed) return 0;
  if (pfileWriteRow(o.Fp, 0, int32_t(f), nullptr, 0, &label, 1) != 0) return failed(o);
  o.Rows++;
  return 0;
}

int CPfileWriter::close(sOutFile& o) {
  if (!o.Fp) return 0;
  if (!o.Failed && o.Announced >= 0 && o.Rows != o.Announced && !fixRowCount(o)) failed(o);
  FILE* f = o.Fp;
  o.Fp = nullptr;
  if (CloseResult(f) != 0) failed(o);
  return o.Failed ? -1 : 0;
}
