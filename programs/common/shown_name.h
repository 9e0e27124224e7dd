// shown_name.h: a file name as a diagnostic prints it, so that a byte the
// terminal would not show (a carriage return left by a CR LF list, a tab, a
// byte-order mark, a no-break space) can be seen in the line.
#ifndef SHOWN_NAME_H
#define SHOWN_NAME_H

#include <string>

// name itself when every byte of it shows; otherwise name with each byte that
// does not written C-style: \a \b \t \n \v \f \r, \xNN (two lowercase hex
// digits) for the other control bytes, DEL, bytes that are not UTF-8 and
// each byte of an invisible character (C1 controls, U+00A0, U+00AD, U+180E,
// U+200B-U+200F, U+2028-U+202E, U+2060-U+206F, U+FEFF), and every backslash
// doubled so that the escapes read unambiguously.
std::string ShownName(const std::string& name);

#endif  // SHOWN_NAME_H
