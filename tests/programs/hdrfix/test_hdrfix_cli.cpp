// End-to-end runs of the built hdrfix on raw files and catalogues the tests write;
// the results are read back through the library's ILS reader.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audiofiles.h"
#include "controlled_run.h"
#include "hdr_oracle.h"
#include "siginput.h"
#include "testsupport.h"

namespace {

class HdrFixCli : public ::testing::Test {
 protected:
  vadtest::TempDir dir;
  std::string bin = vadtest::binPath("hdrfix");

  vadtest::RunResult Run(const std::vector<std::string>& args) {
    return vadtest::runProgram(bin, args, dir.path());
  }
};

TEST_F(HdrFixCli, ConvertsEveryCatalogueFile) {
  std::vector<int16_t> samples = vadtest::makeTestSignal(16000);
  std::string raw = vadtest::sampleBytes(samples, vadtest::ByteOrder::Little);  // 32000 bytes
  vadtest::writeFile(dir.file("a.raw"), raw);
  vadtest::writeFile(dir.file("odd.raw"), "1234567");
  // The first word is ignored, however long it is; absolute and relative paths.
  vadtest::writeFile(dir.file("cat.txt"), "spk1 " + dir.file("a.raw") + "\n" + std::string(3000, 'x') +
                                              "\todd.raw extra\n");
  vadtest::RunResult r = Run({"cat.txt"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(ExpectedHdrFixHeader() + raw, vadtest::readFile(dir.file("a.raw16")));
  EXPECT_EQ(ExpectedHdrFixHeader() + "123456", vadtest::readFile(dir.file("odd.raw16")));

  // The library's reader takes the file as little-endian 16 kHz and hands out the samples.
  CSigInputFileILS in(160);
  ASSERT_EQ(0, in.startRead(dir.file("a.raw16").c_str(), 0));
  EXPECT_EQ(16000u, in.getFrqSamp());
  EXPECT_EQ(1, in.getByteSwap());
  std::vector<int16_t> got;
  short buf[320];
  while (in.sigReadBlock(buf) == 0) got.insert(got.end(), buf, buf + 320);
  EXPECT_EQ(samples, got);  // 16000 samples: exactly 50 requests of 320
  EXPECT_EQ(0, in.stopRead(CSigInput::Stop));
}

// A CR LF catalogue converts what the same catalogue with LF line ends does;
// a name that cannot be opened shows its invisible bytes.
TEST_F(HdrFixCli, CrLfCatalogueAndInvisibleBytesInANameThatDoesNotOpen) {
  vadtest::writeFile(dir.file("a.raw"), "abcd");
  vadtest::writeFile(dir.file("b.raw"), "efgh");
  vadtest::writeFile(dir.file("cat.txt"), "x a.raw\r\nx b.raw\r\n");
  vadtest::RunResult r = Run({"cat.txt"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(ExpectedHdrFixHeader() + "abcd", vadtest::readFile(dir.file("a.raw16")));
  EXPECT_EQ(ExpectedHdrFixHeader() + "efgh", vadtest::readFile(dir.file("b.raw16")));
  // A byte-order mark glued to the path (the first word is ignored, so here
  // the catalogue's second word carries one).
  vadtest::writeFile(dir.file("cat.txt"), "x \xef\xbb\xbf" "a.raw\r\n");
  r = Run({"cat.txt"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Can't open input file!; \\xef\\xbb\\xbfa.raw: No such file or directory\n", r.err);
}

TEST_F(HdrFixCli, EmptyCatalogue) {
  vadtest::writeFile(dir.file("cat.txt"), "");
  vadtest::RunResult r = Run({"cat.txt"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
}

TEST_F(HdrFixCli, Errors) {
  const char* const usage = "usage: hdrfix <Catalog File>\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"a", "b"}, {"-h"}, {"--help"}}) {
    vadtest::RunResult r = Run(args);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(usage, r.err);
  }
  // A catalogue of that name is still reached by its path.
  vadtest::writeFile(dir.file("-h"), "");
  vadtest::RunResult help = Run({"./-h"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ("", help.err);

  vadtest::RunResult r = Run({"missing.txt"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Can't open catalog file!\n", r.err);

  vadtest::writeFile(dir.file("a.raw"), "abcd");
  vadtest::writeFile(dir.file("b.raw"), "efgh");
  // Each stops the run; the files finished before it stay complete.
  // Only a result that was opened and not named is said last.
  struct Case {
    const char* catalogue;
    std::string err;
  } cases[] = {
      {"x a.raw\nlonely\nx b.raw\n", "wrong line in catalog file\n"},
      {"x a.raw\nx missing.raw\nx b.raw\n", "Can't open input file!; missing.raw: No such file or directory\n"},
      {"x a.raw\nx c.raw\nx b.raw\n", "Can't open output file!\n" + std::string(vadtest::kNotWritten)},
  };
  vadtest::writeFile(dir.file("c.raw"), "ijkl");
  ASSERT_EQ(0, ::mkdir(dir.file("c.raw16").c_str(), 0755));  // the output name is taken
  for (const Case& c : cases) {
    ::remove(dir.file("a.raw16").c_str());
    ::remove(dir.file("b.raw16").c_str());
    vadtest::writeFile(dir.file("cat.txt"), c.catalogue);
    r = Run({"cat.txt"});
    EXPECT_EQ(255, r.status) << c.catalogue;
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(ExpectedHdrFixHeader() + "abcd", vadtest::readFile(dir.file("a.raw16")));
    EXPECT_FALSE(vadtest::fileExists(dir.file("b.raw16")));
    for (const auto& e : vadtest::folderImage(dir.path()))
      EXPECT_NE(e.first[0], '.') << "a temporary file: " << e.first;
  }
}

// An output that would be one of the listed inputs, the catalogue or another
// output is refused before any file is written; the inputs keep their bytes.
TEST_F(HdrFixCli, OutputsNamedAsInputsAreRefused) {
  vadtest::writeFile(dir.file("a.raw"), "abcd");
  vadtest::writeFile(dir.file("a.raw16"), "keep");
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0755));
  struct Case {
    const char* catalogue;
    std::string err;
  } cases[] = {
      {"x a.raw\nx a.raw16\n", "ERROR hdrfix         1, two files would be one: 'a.raw16' and 'a.raw16'\n"},
      {"x a.raw\nx sub/../a.raw\n", "ERROR hdrfix         1, two files would be one: 'sub/../a.raw16' and 'a.raw16'\n"},
      {"x cat\n", "ERROR hdrfix         1, two files would be one: 'cat16' and 'cat16'\n"},
  };
  for (const Case& c : cases) {
    const char* cat = std::string(c.catalogue) == "x cat\n" ? "cat16" : "cat.txt";
    vadtest::writeFile(dir.file(cat), c.catalogue);
    vadtest::RunResult r = Run({cat});
    EXPECT_EQ(255, r.status) << c.catalogue;
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("abcd", vadtest::readFile(dir.file("a.raw")));
    EXPECT_EQ("keep", vadtest::readFile(dir.file("a.raw16")));
    EXPECT_EQ(c.catalogue, vadtest::readFile(dir.file(cat)));
  }
  // directories are no catalogue and no input
  vadtest::RunResult r = Run({"sub"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Can't open catalog file!\n", r.err);
  vadtest::writeFile(dir.file("cat.txt"), "x sub\n");
  r = Run({"cat.txt"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Can't open input file!; sub: Is a directory\n", r.err);
  EXPECT_FALSE(vadtest::fileExists(dir.file("sub16")));
}

}  // namespace
