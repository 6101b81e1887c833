// Writing grid and stack files: ASCII grids, binary double and single grids with their
// statistics in the header, and ASCII and binary stacks.
#include <omp.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/general_value_text.h"
#include "framework/grid_file_helpers.h"
#include "framework/model_object.h"
#include "framework/output_file.h"
#include "framework/row_bounds.h"

// What the grid file readers and writers share (an internal header of these two sources).
using namespace grid_files;

namespace {

constexpr long kDoubleStatisticsOffset = 48;  // bytes; header values 6..11
constexpr long kSingleStatisticsOffset = 24;
// From this many cells a text file is formatted by the threads: waking them costs about as much as
// formatting a few hundred values, and a basin's grids written every step are often far smaller
// than a million cells.
constexpr long kParallelTextCells = 4096;
constexpr long kTextBatchCells = 1L << 20;  // values formatted before the texts are used again
// Pieces of a batch per thread: the master writes what the threads formatted in between pieces of
// its own, so the write of the last pieces is what it adds to the formatting.
constexpr long kPiecesPerThread = 8;

bool StackRowPresent(const Matrix3D& stack, long row, int ncols, int levels) {
  if (stack.Empty() || row < stack.FirstLevel() || row > stack.LastLevel()) return false;
  const Matrix& cells = stack[row];
  return !cells.Empty() && cells.FirstRow() <= 1 && cells.LastRow() >= ncols && cells.LastColumn() >= levels;
}

// Closes a written file; code 27 when closing fails.
void CloseAfterWriting(DiagnosticsLog& log, FilePtr& file, const std::string& path) {
  if (std::string reason; !OutputFile::Close(file.release(), reason)) {
    log << "FATAL: error closing " << path << ": " << reason << "[end-entry]";
    throw 27;
  }
}

void WriteOrFail(modelobject& object, const void* data, std::size_t size, std::size_t count, std::FILE* file,
                 const std::string& path) {
  errno = 0;
  if (count > 0 && std::fwrite(data, size, count, file) != count) {
    object.WriteError(path, 18, errno != 0 ? errno : EIO);
  }
}

void WriteText(modelobject& object, const std::string& text, std::FILE* file, const std::string& path) {
  WriteOrFail(object, text.data(), 1, text.size(), file, path);
}

// Writes all size bytes at offset; false when the system refuses (a full disk, a file size limit)
// or writes nothing.
bool WriteAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

// Writes rows[0..count) one after the other at offset, advancing it; 0, or the errno of the
// write the system refused (a full disk, a file size limit) or that wrote nothing.
int WriteRowsAt(int fd, const std::string* rows, long count, off_t& offset) {
  std::vector<iovec> pieces;
  pieces.reserve(static_cast<std::size_t>(std::min<long>(count, IOV_MAX)));
  long next = 0;
  while (next < count) {
    pieces.clear();
    for (long k = next; k < count && pieces.size() < static_cast<std::size_t>(IOV_MAX); ++k) {
      const std::string& row = rows[static_cast<std::size_t>(k)];
      pieces.push_back({const_cast<char*>(row.data()), row.size()});
    }
    errno = 0;
    const ssize_t written = ::pwritev(fd, pieces.data(), static_cast<int>(pieces.size()), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return errno != 0 ? errno : EIO;
    offset += written;
    // The system may write less than asked: the rest of a row cut short goes on its own.
    auto left = static_cast<std::size_t>(written);
    while (next < count && left >= rows[static_cast<std::size_t>(next)].size()) {
      left -= rows[static_cast<std::size_t>(next)].size();
      ++next;
    }
    if (left > 0) {
      const std::string& row = rows[static_cast<std::size_t>(next)];
      errno = 0;
      if (!WriteAt(fd, row.data() + left, row.size() - left, offset)) return errno != 0 ? errno : EIO;
      offset += static_cast<off_t>(row.size() - left);
      ++next;
    }
  }
  return 0;
}

// Writes the header and then rows 1..nrows of a text grid or stack; format_row(i, text) appends
// row i's text. Small files and files that cannot be written at offsets (a pipe) are written
// through the stream, a row at a time. In a large file the threads format the rows of a batch
// (about a million values) in pieces they take in turn, and the master thread writes the pieces
// formatted so far in row order, with one system call per thousand rows, between pieces of its
// own: the write goes on while the others format, not after them. Waiting at a barrier for each
// part of a batch instead costs a wake-up of every sleeping thread per part, and handing each
// row's offset from thread to thread in row order (an ordered loop) one per row: on a virtual
// machine either took longer than the write. The bytes are the same at any thread count. A failed
// write ends as code 18 once the threads are done; nothing after it is written.
template <typename FormatRow>
void WriteTextRows(modelobject& o, std::FILE* file, const std::string& path, const std::string& header, long nrows,
                   long cells_per_row, const FormatRow& format_row) {
  const int fd = ::fileno(file);
  if (nrows * cells_per_row < kParallelTextCells || fd < 0 || ::lseek(fd, 0, SEEK_CUR) < 0) {
    WriteText(o, header, file, path);
    std::string text;
    for (long i = 1; i <= nrows; ++i) {
      text.clear();
      format_row(i, text);
      WriteText(o, text, file, path);
    }
    return;
  }
  // Nothing goes through the stream's buffer: the header too is written at its offset.
  errno = 0;
  if (std::fflush(file) != 0 || !WriteAt(fd, header.data(), header.size(), 0)) {
    o.WriteError(path, 18, errno != 0 ? errno : EIO);
  }
  off_t next = static_cast<off_t>(header.size());
  const long batch_rows = std::clamp(kTextBatchCells / std::max(cells_per_row, 1L), 1L, nrows);
  const long piece_rows = std::max(1L, batch_rows / (kPiecesPerThread * std::max(omp_get_max_threads(), 1)));
  const long most_pieces = (batch_rows + piece_rows - 1) / piece_rows;
  // The rows' texts are kept from write to write (a step writes many grids of one shape), so that
  // their strings keep their capacity and a write allocates nothing once the first has run.
  // The threads of the region below share the caller's vectors through these references.
  thread_local std::vector<std::string> kept_texts;
  thread_local std::vector<int> kept_formatted;
  std::vector<std::string>& texts = kept_texts;
  std::vector<int>& formatted = kept_formatted;  // per piece of the batch: 1 once its rows are formatted
  if (texts.size() < static_cast<std::size_t>(batch_rows)) texts.resize(static_cast<std::size_t>(batch_rows));
  if (formatted.size() < static_cast<std::size_t>(most_pieces)) formatted.resize(static_cast<std::size_t>(most_pieces));
  long taken = 0;   // pieces of the batch a thread has taken
  int failure = 0;  // errno of the failed write
#pragma omp parallel
  for (long first = 1; first <= nrows; first += batch_rows) {
    const long count = std::min(batch_rows, nrows - first + 1);
    const long pieces = (count + piece_rows - 1) / piece_rows;
#pragma omp single
    {
      taken = 0;
      std::fill(formatted.begin(), formatted.begin() + pieces, 0);
    }
    const auto format_piece = [&](long p) {
      const long last = std::min(count, (p + 1) * piece_rows);
      for (long k = p * piece_rows; k < last; ++k) {
        std::string& text = texts[static_cast<std::size_t>(k)];
        text.clear();
        format_row(first + k, text);
      }
      std::atomic_ref<int>(formatted[static_cast<std::size_t>(p)]).store(1, std::memory_order_release);
    };
    const auto take = [&] { return std::atomic_ref<long>(taken).fetch_add(1, std::memory_order_relaxed); };
    if (omp_get_thread_num() == 0) {
      long written = 0;  // pieces written
      while (written < pieces) {
        long ready = written;
        while (ready < pieces &&
               std::atomic_ref<int>(formatted[static_cast<std::size_t>(ready)]).load(std::memory_order_acquire) != 0) {
          ++ready;
        }
        if (ready > written) {
          const long from = written * piece_rows;
          const long to = std::min(count, ready * piece_rows);
          if (failure == 0) failure = WriteRowsAt(fd, texts.data() + from, to - from, next);
          written = ready;
        } else if (const long p = take(); p < pieces) {
          format_piece(p);
        } else {
          std::this_thread::yield();  // the last pieces are another thread's
        }
      }
    } else {
      for (long p = take(); p < pieces; p = take()) format_piece(p);
    }
    // The batch is written before its texts are formatted again.
#pragma omp barrier
  }
  if (failure != 0) o.WriteError(path, 18, failure);
}

// Header values as doubles or floats.
void WriteBinaryValues(modelobject& object, const double* values, std::size_t count, bool double_precision,
                       std::FILE* file, const std::string& path) {
  if (double_precision) {
    WriteOrFail(object, values, sizeof(double), count, file, path);
  } else {
    std::vector<float> floats(values, values + count);
    WriteOrFail(object, floats.data(), sizeof(float), count, file, path);
  }
}

// Writes a grid; absent rows as absent_value_text (text) or nodata (binary).
void WriteGridFile(modelobject& o, const std::string& file_name, const Matrix& grid, bool text, bool double_precision,
                   bool absent_as_nodata) {
  const std::string path = o.OutputPath(file_name);
  const int nrows = o.nrows;
  const int ncols = o.ncols;
  const std::size_t width = static_cast<std::size_t>(std::max(ncols, 0));
  std::string reason;
  FilePtr file(OutputFile::Open(path, text ? "wt" : "wb", reason));
  if (!file) {
    *o.logger << "FATAL: error creating " << path
              << (text ? " for writing in text mode: " : " for writing in binary mode: ") << reason << "[end-entry]";
    throw 26;
  }

  if (text) {
    std::string line = "ncols\t" + std::to_string(ncols) + "\nnrows\t" + std::to_string(nrows) + "\nxllcorner\t";
    AppendExact(line, o.xllcorner);
    line += "\nyllcorner\t";
    AppendExact(line, o.yllcorner);
    line += "\ncellsize\t";
    AppendExact(line, o.cellsize);
    line += "\nnodata_value\t";
    GeneralValueText::Append(line, o.nodata);
    line += "\n";
    std::string absent_value;
    if (absent_as_nodata) {
      GeneralValueText::Append(absent_value, o.nodata);
    } else {
      absent_value = "-9999";
    }
    WriteTextRows(o, file.get(), path, line, nrows, static_cast<long>(width), [&](long i, std::string& text) {
      const bool present = RowPresent(grid, i, ncols);
      const double* row = present ? grid[i] : nullptr;
      for (long j = 1; j <= ncols; ++j) {
        if (j > 1) text += '\t';
        if (present) {
          if (o.ExactTextValues) {
            AppendExact(text, row[j]);
          } else {
            GeneralValueText::Append(text, row[j]);
          }
        } else {
          text += absent_value;
        }
      }
      text += '\n';
    });
  } else {
    std::array<double, kHeaderValues> header = GeometryHeader(o);
    WriteBinaryValues(o, header.data(), header.size(), double_precision, file.get(), path);
    o.ResetStatistics(o.nodata);
    const std::vector<double> absent_row(width, o.nodata);
    std::vector<float> floats(width);
    for (long i = 1; i <= nrows; ++i) {
      const double* values = absent_row.data();
      if (RowPresent(grid, i, ncols)) {
        const double* row = grid[i];
        const int last = o.Bounds ? o.Bounds->Last(i) : ncols;
        if (last < 1) {
          for (long j = 1; j <= ncols; ++j) o.AddToStatistics(row[j], 1.0);
        } else {
          const long first = o.Bounds ? std::max(o.Bounds->First(i), 1) : 1;
          const bool weighted = o.RelCellArea && RowPresent(*o.RelCellArea, i, ncols);
          for (long j = first; j <= std::min(last, ncols); ++j) {
            // A cell without a relative area (nodata) lies outside the domain, even between active
            // columns: it has no weight to add.
            const double weight = weighted ? (*o.RelCellArea)[i][j] : 1.0;
            if (weight > o.nodata) o.AddToStatistics(row[j], weight);
          }
        }
        values = row + 1;
      }
      if (double_precision) {
        WriteOrFail(o, values, sizeof(double), width, file.get(), path);
      } else {
        std::copy(values, values + width, floats.begin());
        WriteOrFail(o, floats.data(), sizeof(float), width, file.get(), path);
      }
    }
    o.GetStatistics(header[6], header[7], header[8], header[9], header[10], header[11]);
    if (std::fseek(file.get(), double_precision ? kDoubleStatisticsOffset : kSingleStatisticsOffset, SEEK_SET) != 0) {
      o.WriteError(path, 18, errno != 0 ? errno : EIO);
    }
    WriteBinaryValues(o, header.data() + 6, 6, double_precision, file.get(), path);
    o.GridHeader = header;
  }
  CloseAfterWriting(*o.logger, file, path);
}

}  // namespace

void modelobject::WriteGrid(const std::string& file_name, const Matrix& grid, bool text, bool double_precision) {
  SigintGuard sigint(true);
  WriteGridFile(*this, file_name, grid, text, double_precision, false);
}

void modelobject::WriteGridL(const std::string& file_name, Matrix& grid, bool text, bool double_precision) {
  SigintGuard sigint(true);
  if (Bounds) {
    for (long i = 1; i <= nrows; ++i) {
      if (!RowPresent(grid, i, ncols)) continue;
      double* row = grid[i];
      const int first = Bounds->First(i);
      const int last = Bounds->Last(i);
      for (long j = 1; j <= ncols; ++j) {
        if (last < 1 || j < first || j > last) row[j] = nodata;
      }
    }
  }
  WriteGridFile(*this, file_name, grid, text, double_precision, true);
}

void modelobject::WriteStack(const std::string& file_name, const Matrix3D& stack, int levels, bool text,
                             bool double_precision) {
  SigintGuard sigint(true);
  const std::string path = OutputPath(file_name);
  std::string reason;
  FilePtr file(OutputFile::Open(path, text ? "wt" : "wb", reason));
  if (!file) {
    *logger << "FATAL: error creating the stack " << path << ": " << reason << "[end-entry]";
    throw 26;
  }
  GridHeader = GeometryHeader(*this);
  GridHeader[11] = levels;
  const std::size_t per_cell = static_cast<std::size_t>(std::max(levels + 1, 0));
  const std::size_t width = static_cast<std::size_t>(std::max(ncols, 0));

  if (text) {
    static const char* const kKeys[kHeaderValues] = {"stack_ncols", "nrows", "xll", "yll", "cs",      "nodata",
                                                     "cnt",         "min",   "max", "sum", "average", "numlevels"};
    std::string out;
    for (std::size_t n = 0; n < kHeaderValues; ++n) {
      out += kKeys[n];
      out += '\t';
      // Corner and cell size must read back exactly for the stack's geometry check.
      if (n >= 2 && n <= 4) {
        AppendExact(out, GridHeader[n]);
      } else {
        GeneralValueText::Append(out, GridHeader[n]);
      }
      out += '\n';
    }
    const double absent = nodata;
    WriteTextRows(*this, file.get(), path, out, nrows, static_cast<long>(width * per_cell),
                  [&](long i, std::string& text) {
                    const bool present = StackRowPresent(stack, i, ncols, levels);
                    for (long j = 1; j <= ncols; ++j) {
                      const double* cell = present ? stack[i][j] : nullptr;
                      for (std::size_t l = 0; l < per_cell; ++l) {
                        if (present && ExactTextValues) {
                          AppendExact(text, cell[l]);
                        } else {
                          GeneralValueText::Append(text, present ? cell[l] : absent);
                        }
                        text += '\n';
                      }
                    }
                  });
  } else {
    WriteBinaryValues(*this, GridHeader.data(), kHeaderValues, double_precision, file.get(), path);
    std::vector<double> values(width * per_cell);
    std::vector<float> floats(double_precision ? 0 : values.size());
    for (long i = 1; i <= nrows; ++i) {
      if (StackRowPresent(stack, i, ncols, levels)) {
        for (long j = 1; j <= ncols; ++j) {
          std::copy(stack[i][j], stack[i][j] + per_cell, values.begin() + static_cast<long>((j - 1) * per_cell));
        }
      } else {
        std::fill(values.begin(), values.end(), nodata);
      }
      if (double_precision) {
        WriteOrFail(*this, values.data(), sizeof(double), values.size(), file.get(), path);
      } else {
        std::copy(values.begin(), values.end(), floats.begin());
        WriteOrFail(*this, floats.data(), sizeof(float), floats.size(), file.get(), path);
      }
    }
  }
  CloseAfterWriting(*logger, file, path);
}
