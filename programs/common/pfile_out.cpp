#include "pfile_out.h"

#include "pfile.h"

long OpenOutFiles(const std::vector<sOutFile*>& wanted) {
  for (size_t k = 0; k < wanted.size(); k++) {
    wanted[k]->Fp = std::fopen(wanted[k]->Name.c_str(), "wb");
    if (!wanted[k]->Fp) return long(k);
  }
  return -1;
}

int CPfileWriter::failed(sOutFile& o) {
  if (!o.Failed && OnFail) OnFail(o);
  o.Failed = true;
  return -1;
}

int CPfileWriter::header(sOutFile& o, long nrframe, int nfeat, int nlab, const char* code) {
  if (o.Fp && pfileWriteHeader(o.Fp, nrframe, nfeat, nlab, code) != 0) return failed(o);
  return 0;
}

int CPfileWriter::feat(sOutFile& o, long f, const sPreFeature* rec, int len) {
  if (!o.Fp || o.Failed) return 0;
  if (pfileWriteRow(o.Fp, 0, int32_t(f), reinterpret_cast<const float*>(rec), len, nullptr, 0) != 0)
    return failed(o);
  return 0;
}

int CPfileWriter::lab(sOutFile& o, long f, int32_t label) {
  if (!o.Fp || o.Failed) return 0;
  if (pfileWriteRow(o.Fp, 0, int32_t(f), nullptr, 0, &label, 1) != 0) return failed(o);
  return 0;
}

int CPfileWriter::close(sOutFile& o) {
  if (!o.Fp) return 0;
  if (std::fclose(o.Fp) != 0) failed(o);
  o.Fp = nullptr;
  return o.Failed ? -1 : 0;
}
