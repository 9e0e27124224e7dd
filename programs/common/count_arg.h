// count_arg.h: the count arguments of the programs' command lines.
#ifndef COUNT_ARG_H
#define COUNT_ARG_H

// The count at the end of a command line: the leading decimal integer of text
// ("" or no digits count as 0), saturated to the int range.
long ParseCountArg(const char* text);

#endif  // COUNT_ARG_H
