// File names as diagnostics print them: unchanged when every byte shows,
// otherwise with the bytes that do not written out C-style.
#include <gtest/gtest.h>

#include <string>

#include "shown_name.h"

namespace {

TEST(ShownName, OrdinaryNamesAreUnchangedAndInvisibleBytesAreWrittenOut) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"", ""},
      {"meeting/chan0.lab", "meeting/chan0.lab"},
      {"a b,c", "a b,c"},
      {"Gr\xc3\xbc\xc3\x9f" "e/\xe2\x82\xac.wav", "Gr\xc3\xbc\xc3\x9f" "e/\xe2\x82\xac.wav"},  // UTF-8 letters show
      {"dir\\chan0.lab", "dir\\chan0.lab"},  // nothing to show: the backslash as it is
      {"meeting/chan0.lab\r", "meeting/chan0.lab\\r"},
      {std::string("\a\b\t\n\v\f\r", 7), "\\a\\b\\t\\n\\v\\f\\r"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[0m\x7f", "\\x1b[0m\\x7f"},
      {"dir\\x\r", "dir\\\\x\\r"},  // with an escape in the line, a backslash is doubled
      {"\xef\xbb\xbf" "chan0.wav", "\\xef\\xbb\\xbfchan0.wav"},  // byte-order mark
      {"a\xc2\xa0" "b", "a\\xc2\\xa0b"},                         // no-break space
      {"a\xe2\x80\x8b" "b", "a\\xe2\\x80\\x8bb"},                // zero-width space
      {"a\xc2\x85", "a\\xc2\\x85"},                              // a C1 control
      {"caf\xe9", "caf\\xe9"},                                   // Latin-1, not UTF-8
      {"\xc0\xaf", "\\xc0\\xaf"},                                // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                       // a surrogate
      {"\xe2\x82", "\\xe2\\x82"},                                // a sequence cut short
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},              // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, ShownName(c.name));
  }
}

}  // namespace
