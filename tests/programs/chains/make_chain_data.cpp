// chains_make_data <dir>: the ctest setup of the chain tests. Makes dir afresh
// with the meeting and the models vadfit trains on it (chain_data.h); exits 1
// when the meeting cannot be written or vadfit fails, so the tests that need
// them do not run.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "chain_data.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "USAGE: chains_make_data <dir>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  chains::sChainData d;
  std::string err;
  if (chains::Make(dir, d, err) != 0) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  if (d.Fit.status != 0) {
    std::fprintf(stderr, "vadfit exited with %d:\n%s", d.Fit.status, d.Fit.err.c_str());
    return 1;
  }
  std::printf("chain data in %s\n", dir.c_str());
  return 0;
}
