// frame_table.h: a per-frame table of a run: one row per 10 ms frame, a fixed
// number of columns (channels, the mix, channel pairs...), cells row-major in one
// block, so frame f, column c is cell f * cols + c.
#ifndef FRAME_TABLE_H
#define FRAME_TABLE_H

#include <cstddef>
#include <vector>

// Asks the system to back the whole 2 MiB pages inside bytes at p with huge
// pages (nothing where it cannot). A meeting-hour's table is tens of MiB, and
// touching it first page by page costs more than filling it.
void AdviseHugePages(void* p, size_t bytes);

template <class T>
class CFrameTable {
 public:
  CFrameTable() = default;

  // rows x cols cells, every one value; a negative count counts as 0.
  void assign(int rows, int cols, const T& value) {
    Rows = rows > 0 ? rows : 0;
    Cols = cols > 0 ? cols : 0;
    const size_t n = size_t(Rows) * size_t(Cols);
    if (Cells.capacity() < n && n * sizeof(T) >= kHugeBytes) {
      std::vector<T>().swap(Cells);
      Cells.reserve(n);
      AdviseHugePages(Cells.data(), n * sizeof(T));
    }
    Cells.assign(n, value);
  }
  // Cells of a hand-made table in row-major order; rows follow from the count
  // (cols >= 1; cells beyond the last whole row are kept but lie in no row).
  void assign(int cols, const std::vector<T>& cells) {
    Cols = cols > 0 ? cols : 0;
    Cells = cells;
    Rows = Cols > 0 ? int(Cells.size() / size_t(Cols)) : 0;
  }
  // No rows; clear() keeps the memory, release() gives it back.
  void clear() {
    Cells.clear();
    Rows = 0;
  }
  void release() {
    std::vector<T>().swap(Cells);
    Rows = 0;
  }

  // Frame f, column c (0 <= f < rows(), 0 <= c < cols(); not checked).
  T& operator()(int f, int c) { return Cells[size_t(f) * size_t(Cols) + size_t(c)]; }
  const T& operator()(int f, int c) const { return Cells[size_t(f) * size_t(Cols) + size_t(c)]; }

  int rows() const { return Rows; }
  int cols() const { return Cols; }
  // Whether the table holds frames 0 .. frames-1 with at least cols columns
  // (true for frames <= 0).
  bool covers(int frames, int cols) const { return frames <= 0 || (frames <= Rows && cols <= Cols); }

  // The cells in row-major order.
  size_t size() const { return Cells.size(); }
  bool empty() const { return Cells.empty(); }
  const std::vector<T>& cells() const { return Cells; }
  T& operator[](size_t i) { return Cells[i]; }
  const T& operator[](size_t i) const { return Cells[i]; }
  typename std::vector<T>::iterator begin() { return Cells.begin(); }
  typename std::vector<T>::iterator end() { return Cells.end(); }
  typename std::vector<T>::const_iterator begin() const { return Cells.begin(); }
  typename std::vector<T>::const_iterator end() const { return Cells.end(); }

  bool operator==(const CFrameTable& o) const { return Cols == o.Cols && Cells == o.Cells; }
  bool operator!=(const CFrameTable& o) const { return !(*this == o); }

 private:
  static constexpr size_t kHugeBytes = size_t(4) << 20;
  int Rows = 0;
  int Cols = 0;
  std::vector<T> Cells;
};

// Walks column col of t back from frame end-1 and sets every cell equal to
// undecided to fill, up to the first other cell or frame 0. Nothing for end <= 0.
template <class T>
void FillUndecidedBack(CFrameTable<T>& t, int col, int end, const T& undecided, const T& fill) {
  for (int k = end - 1; k >= 0; --k) {
    T& cell = t(k, col);
    if (cell != undecided) break;
    cell = fill;
  }
}

#endif  // FRAME_TABLE_H
