// row_dump.h: the large table dumps of the programs (one line per frame, often
// on the unbuffered standard error): rows formatted on the shared pool and
// written in row order in large blocks, the same bytes as printing each value.
#ifndef ROW_DUMP_H
#define ROW_DUMP_H

#include <cstdio>
#include <functional>
#include <string>

#include "str_append.h"

// Appends "%d: %d\t" / "%d: %f\t" with the frame index f and the value v.
void AppendIndexInt(std::string& out, int f, int v);
void AppendIndexFloat(std::string& out, int f, float v);

// Formats rows 0 .. count-1 through row(r, out), which appends the text of row r
// to out and must only read shared data, and writes them to fp in row order;
// every row is written before the call returns. Nothing happens for count < 1
// or a null fp. Write errors are not reported.
void WriteRows(FILE* fp, int count, const std::function<void(int r, std::string& out)>& row);

#endif  // ROW_DUMP_H
