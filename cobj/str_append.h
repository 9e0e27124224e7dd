// str_append.h: printf-formatted text appended to a string, for output that is
// put together first and written later in the order it belongs in.
#ifndef STR_APPEND_H
#define STR_APPEND_H

#include <string>

// Appends the printf-formatted text to out, however long.
void AppendF(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#endif  // STR_APPEND_H
