/*
 * Builds output names either by joining the path parts or by cutting the signal's base name at its
 * first dot after any leading dots.
 */
#include "out_names.h"

std::string DumpOutName(const std::string& outPath, const std::string& signal,
                        const std::string& ending) {
  return outPath + "/" + signal + "." + ending;
}

std::string FitOutName(const std::string& signal, const std::string& ending) {
  size_t slash = signal.find_last_of('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  // "d/..x.y" skips the two dots, so the cut falls before ".y", giving "d/..x".
  size_t from = signal.find_first_not_of('.', base);
  size_t dot = from == std::string::npos ? std::string::npos : signal.find('.', from);
  std::string stem = dot == std::string::npos ? signal : signal.substr(0, dot);
  return stem + "." + ending;
}
