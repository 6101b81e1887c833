// Reading grid and stack files: ASCII grids, binary double and single grids, ASCII and binary
// stacks, and GIF images read as grids.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/ascii_value_text.h"
#include "framework/diagnostics_log.h"
#include "framework/gif_image_reader.h"
#include "framework/grid_file_helpers.h"
#include "framework/grid_store.h"
#include "framework/input_places.h"
#include "framework/link_safe_file.h"
#include "framework/model_object.h"
#include "framework/test_pause_point.h"
#include "framework/value_range.h"
#include "framework/zone_code_zero.h"

// What the grid file readers and writers share (an internal header of these two sources).
using namespace grid_files;

namespace {

constexpr double kBinaryNodata = -9999.0;  // binary grids and stacks are recognised by it
constexpr int kOpenRetries = 5;
constexpr int kRetryWaitMs = 200;
constexpr int kFillRings = 10;
constexpr double kMaxImagePixels = 268435456;  // 2 GB of raster
// What a grid of this model can be (docs/features.md, "Grid files and output"): a grid of doubles of at most 2 GB (a
// run holds dozens of grids of the model's size; cell counts stay far inside an int), cells from 1 mm to 100 km wide,
// and corners and extent within 1e8 m of the origin (every projected coordinate system, false eastings and northings
// included). Cell areas, sums over all cells and the coordinates of cells then stay finite.
constexpr double kMaxGridCells = 268435456;  // 2^28
// The cell sizes of the row "cellsize" of [zone_grid] (framework/value_range_table.cpp), m.
const double kMinCellSize = ValueRangeOf("[zone_grid]", "cellsize").lowest;
const double kMaxCellSize = ValueRangeOf("[zone_grid]", "cellsize").highest;
constexpr double kMaxCoordinate = 1e8;       // m
constexpr unsigned char kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};  // UTF-8, as editors may put it before a text

enum class FileFormat { kAscii, kDouble, kSingle, kGif, kUnknown };

// The first bytes of a grid or stack file, with the two readings of a binary header.
struct FileStart {
  unsigned char bytes[kHeaderValues * sizeof(double)] = {};
  std::size_t size = 0;
  double doubles[kHeaderValues] = {};
  float floats[kHeaderValues] = {};

  // Bytes a text begins after: the length of a UTF-8 byte-order mark, or 0. Binary headers are
  // read from byte 0 all the same.
  std::size_t text_start = 0;

  explicit FileStart(std::FILE* file) {
    size = std::fread(bytes, 1, sizeof bytes, file);
    std::memcpy(doubles, bytes, sizeof doubles);
    std::memcpy(floats, bytes, sizeof floats);
    if (size >= sizeof kByteOrderMark && std::memcmp(bytes, kByteOrderMark, sizeof kByteOrderMark) == 0) {
      text_start = sizeof kByteOrderMark;
    }
  }
  // The text (after a byte-order mark) begins with text.
  bool StartsWith(const char* text) const {
    const std::size_t n = std::strlen(text);
    return size >= text_start + n && std::memcmp(bytes + text_start, text, n) == 0;
  }
  // text in lower case, the file's bytes in any case.
  bool StartsWithAnyCase(const char* text) const {
    const std::size_t n = std::strlen(text);
    if (size < text_start + n) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (std::tolower(bytes[text_start + k]) != text[k]) return false;
    }
    return true;
  }
  // The nodata value (header value 5) was read and is -9999; the rest of the header may be missing.
  bool NodataInDoubles() const { return size >= 6 * sizeof(double) && doubles[5] == kBinaryNodata; }
  bool NodataInFloats() const { return size >= 6 * sizeof(float) && floats[5] == static_cast<float>(kBinaryNodata); }
  bool IsDouble() const { return size == sizeof doubles && NodataInDoubles(); }
  bool IsSingle() const { return size >= sizeof floats && NodataInFloats(); }
};

// The rest of a text file in memory, read as fscanf reads "%s" and "%lf".
class TextCursor {
 public:
  // The text from byte skip on (a byte-order mark before it is passed over).
  explicit TextCursor(std::string text, std::size_t skip = 0) : text_(std::move(text)) {
    p_ = text_.data() + std::min(skip, text_.size());
    end_ = text_.data() + text_.size();
  }

  // Passes over one whitespace-delimited word; false at the end of the text.
  bool Word() {
    std::string word;
    return Word(word);
  }
  // The same, giving the word in lower case.
  bool Word(std::string& word) {
    SkipSpace();
    word.clear();
    if (p_ == end_) return false;
    for (; p_ != end_ && !IsSpace(*p_); ++p_) word.push_back(static_cast<char>(std::tolower(*p_)));
    return true;
  }

  // Converts one number that is the whole next word; false (the cursor before that word) when it
  // is not one number whole, or at the end of the text.
  bool WholeNumber(double& value) {
    SkipSpace();
    if (!AsciiValueText::IsWholeNumber(p_, end_, value)) return false;
    while (p_ != end_ && !IsSpace(*p_)) ++p_;
    return true;
  }
  // What is wrong with the next word, for a message (AsciiValueText::WordFault).
  std::string WordFault() const { return AsciiValueText::WordFault(p_, end_); }

  // Converts one number; false when the next word does not begin with one.
  bool Number(double& value) {
    SkipSpace();
    const char* end = AsciiValueText::ConvertNumber(p_, end_, value);
    if (end == nullptr) return false;
    p_ = end;
    return true;
  }

  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }
  // Where the cursor stands, to come back to it with Rewind.
  const char* Position() const { return p_; }
  const char* End() const { return end_; }
  void Rewind(const char* position) { p_ = position; }
  bool AtEnd() {
    SkipSpace();
    return p_ == end_;
  }

 private:
  static bool IsSpace(char c) { return AsciiValueText::IsSpace(c); }
  void SkipSpace() {
    while (p_ != end_ && IsSpace(*p_)) ++p_;
  }

  std::string text_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
};

// The text from the start of file to its end.
long FileSize(std::FILE* file);

std::string ReadWholeFile(std::FILE* file) {
  // Straight into a string of the measured size: one copy of a large grid's text.
  const long measured = FileSize(file);
  std::string text(measured > 0 ? static_cast<std::size_t>(measured) : 0, '\0');
  std::rewind(file);
  text.resize(std::fread(text.data(), 1, text.size(), file));
  // A file that grew since it was measured is read to its real end (one that shrank ended above).
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  return text;
}

long FileSize(std::FILE* file) {
  const long here = std::ftell(file);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return size;
}


std::string Tail(const std::string& text, std::size_t n) {
  return text.size() > n ? text.substr(text.size() - n) : text;
}

// An open that failed with this error may succeed a moment later (a busy or overloaded file
// system, a file table full for a while); the retries exist for those. A name that is missing,
// not a file or not readable stays so: it is not tried again.
bool OpenMayPass(int error_number) {
  switch (error_number) {
    case EINTR:
    case EAGAIN:
    case EBUSY:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ETXTBSY:
    case EIO:
    case ESTALE:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

// What a name with a double quote in it says: names are single words of the control file.
std::string QuotedNameHint(const std::string& path) {
  if (path.find('"') == std::string::npos) return "";
  return "; the name holds a double quote: file names in the control file are single words without blanks, "
         "and a quote is taken as part of the name";
}

// Opens path for binary reading. A failure that may pass is tried five more times 200 ms apart,
// then code 21; any other failure is code 21 at once, with its reason.
FilePtr OpenWithRetries(DiagnosticsLog& log, const std::string& path) {
  for (int retries_left = kOpenRetries;; --retries_left) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (file) return file;
    const int error_number = errno;
    if (!OpenMayPass(error_number)) {
      log << "FATAL: error opening " << path << OpenFailureReason(path, error_number) << QuotedNameHint(path)
          << "[end-entry]";
      throw 21;
    }
    if (retries_left == 0) {
      log << "FATAL: still error opening " << path << " - no retry." << OpenFailureReason(path, error_number)
          << "[end-entry]";
      throw 21;
    }
    log << "FATAL: error opening " << path << " (" << std::strerror(error_number) << "). Will try again in "
        << kRetryWaitMs << " ms... (retriesleft = " << retries_left << ")"
        << "[end-entry]";
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryWaitMs));
  }
}

// Closes a file that was read; code 23 with message when closing fails.
void CloseAfterReading(DiagnosticsLog& log, FilePtr& file, const std::string& message) {
  if (std::fclose(file.release()) != 0) {
    log << message << "[end-entry]";
    throw 23;
  }
}

// Logs the geometry mismatch of a file against the model grid (grids end the first line with
// ")!", stacks with ")").
// Header values that differ by float noise (199.99999999999997 for 200, 559999.99999999994 for
// 560000, as programs that compute their headers write them) describe the same grid.
constexpr double kHeaderTolerance = 1e-9;  // relative to the cell size

bool SameLength(double model, double file, double cellsize) {
  return model == file || std::fabs(model - file) <= kHeaderTolerance * std::fabs(cellsize);
}

// A grid's corner fits within the same metre (the grid reader's rule) or within the noise; a
// stack's only within the noise.
bool CornerFits(double model, double file, double cellsize, bool same_metre) {
  return (same_metre && std::floor(model) == std::floor(file)) || SameLength(model, file, cellsize);
}

bool CountFits(long model, double file) { return std::floor(file) == static_cast<double>(model); }

// The model grid's header against the file's (GridHeader): a grid's nodata value must not lie
// above the model's, a stack's must equal it.
bool GeometryFits(const modelobject& o, bool grid) {
  const auto& h = o.GridHeader;
  return CountFits(o.ncols, h[0]) && CountFits(o.nrows, h[1]) && CornerFits(o.xllcorner, h[2], o.cellsize, grid) &&
         CornerFits(o.yllcorner, h[3], o.cellsize, grid) && SameLength(o.cellsize, h[4], o.cellsize) &&
         (grid ? h[5] <= o.nodata : h[5] == o.nodata);
}

void LogGeometryMismatch(modelobject& o, const std::string& path, const char* close, bool grid) {
  std::string zone_file;
  if (o.Store && (*o.Store)[1].FileName) zone_file = *(*o.Store)[1].FileName;
  const auto& h = o.GridHeader;
  // Every digit: corners 1 m apart in 3456000 m would look alike in six digits.
  const auto exact = [](double value) {
    std::string text;
    AppendExact(text, value);
    return text;
  };
  *o.logger << "FATAL: " << path << " has not the specified grid measures (in " << o.ModuleName << close << "\n"
            << Tail(zone_file, 35) << " " << Tail(path, 35) << "\n"
            << o.ncols << " " << exact(h[0]) << "\n"
            << o.nrows << " " << exact(h[1]) << "\n"
            << exact(o.xllcorner) << " " << exact(h[2]) << "\n"
            << exact(o.yllcorner) << " " << exact(h[3]) << "\n"
            << exact(o.cellsize) << " " << exact(h[4]) << "\n"
            << exact(o.nodata) << " " << exact(h[5]);
  // Then in words what differs, file by file.
  const struct {
    const char* name;
    double model;
    double file;
    bool differs;
  } fields[] = {{"ncols", static_cast<double>(o.ncols), h[0], !CountFits(o.ncols, h[0])},
                {"nrows", static_cast<double>(o.nrows), h[1], !CountFits(o.nrows, h[1])},
                {"xllcorner", o.xllcorner, h[2], !CornerFits(o.xllcorner, h[2], o.cellsize, grid)},
                {"yllcorner", o.yllcorner, h[3], !CornerFits(o.yllcorner, h[3], o.cellsize, grid)},
                {"cellsize", o.cellsize, h[4], !SameLength(o.cellsize, h[4], o.cellsize)},
                {"nodata_value", o.nodata, h[5], grid ? h[5] > o.nodata : h[5] != o.nodata}};
  for (const auto& f : fields) {
    if (!f.differs) continue;
    *o.logger << "\n" << f.name << " is " << exact(f.file) << " in " << path << " but " << exact(f.model)
              << " in the zone grid " << zone_file;
  }
  *o.logger << "[end-entry]";
}

// Replaces nodata cells of the domain (fill code 1: from the nearest valid cell of the values as
// read, 2: default_value) and sets cells outside the domain to nodata.
void FillNodata(modelobject& o, Matrix& grid, const std::string& path, int fill_code, double file_nodata, bool verbose,
                double default_value, bool report_fills) {
  if (verbose) {
    *o.logger << "... " << path << " checking nodata values and replace" << "[end-entry]";
  }
  const std::string log_name = "modell_" + std::to_string(o.ProcessNumber) + ".log";
  FilePtr run_log(LinkSafeFile::OpenStream(log_name, "a"));
  if (!run_log) {
    *o.logger << "FATAL: error opening log file " << log_name << ": " << std::strerror(errno) << "[end-entry]";
    throw 5;
  }
  const int nrows = o.nrows;
  const int ncols = o.ncols;
  const double nodata = o.nodata;
  for (long i = 1; i <= nrows; ++i) {
    double* row = grid[i];
    for (long j = 1; j <= ncols; ++j) {
      if (row[j] == file_nodata) row[j] = nodata;
    }
  }
  Matrix work = grid;

  const Matrix* zone = o.Store ? (*o.Store)[1].Data : nullptr;
  auto outside_domain = [&](long i, long j) {
    return zone && RowPresent(*zone, i, static_cast<int>(j)) && (*zone)[i][j] == nodata;
  };
  // Ring k: rows i-k+t (t = 0..2k), in each the columns j-t..j+t.
  auto nearest_value = [&](long i, long j, double& value) {
    for (long k = 1; k <= kFillRings; ++k) {
      for (long t = 0; t <= 2 * k; ++t) {
        const long r = i - k + t;
        if (r < 1 || r > nrows) continue;
        const double* row = grid[r];
        for (long c = std::max(j - t, 1L); c <= std::min(j + t, static_cast<long>(ncols)); ++c) {
          if (row[c] != nodata) {
            value = row[c];
            return true;
          }
        }
      }
    }
    return false;
  };

  long count = 0;
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (outside_domain(i, j)) {
        work[i][j] = nodata;
        continue;
      }
      if (grid[i][j] != nodata) continue;
      ++count;
      if (fill_code == 2) {
        work[i][j] = default_value;
        continue;
      }
      double value = default_value;
      if (nearest_value(i, j, value)) {
        if (report_fills) {
          *o.logger << "DEBUG: "
                    << "y: " << i << " x: " << j << "in " << path << ": " << grid[i][j] << " replaced by " << value
                    << "[end-entry]";
          std::fprintf(run_log.get(), "y: %ld x: %ld  in %s %lf replaced by %lf!\n", i, j, path.c_str(), grid[i][j],
                       value);
        }
      } else if (report_fills) {
        const std::string zone_file = o.Store && (*o.Store)[1].FileName ? *(*o.Store)[1].FileName : std::string();
        const std::string cause = zone ? ZoneCodeZeroCause(*zone, nrows, ncols, i, j, nodata, zone_file) : std::string();
        *o.logger << "FATAL: ";
        if (!cause.empty()) {
          *o.logger << cause << " (" << path << " holds nodata at x/y = " << j << "/" << i
                    << " with no value within " << kFillRings << " cells to fill it from): ";
        }
        *o.logger << "In " << path << " is a too big hole at x/y = " << j << "/" << i << "!"
                  << "[end-entry]";
        std::fprintf(run_log.get(), "In %s is a too big hole at x/y = %ld/%ld\n!\n", path.c_str(), j, i);
        throw 25;
      }
      work[i][j] = value;
    }
  }
  if (count > 0) {
    *o.logger << "INFO: In " << path << ": " << count << " nodata values replaced!"
              << "[end-entry]";
    std::fprintf(run_log.get(), "in %s: %ld nodata values replaced!\n\n", path.c_str(), count);
  }
  // Also without holes, so that a filled grid never depends on whether it had any. Copied into
  // the caller's storage, which others may already point to.
  std::copy(work.Data(), work.Data() + work.Size(), grid.Data());
}

// The six header lines of an ESRI ASCII grid into o.GridHeader (ncols, nrows, lower-left corner x
// and y, cell size, nodata): keys in any case and order, as GIS tools write them; "xllcenter" and
// "yllcenter" give the centre of the lower-left cell and are turned into its corner. Code 22
// naming the file for any other key, a key given twice, a value that is no number, and a
// fractional or non-finite size.
void ReadAsciiHeader(modelobject& o, TextCursor& text, const std::string& path) {
  static constexpr const char* kKeys[6][2] = {{"ncols", nullptr},       {"nrows", nullptr},
                                              {"xllcorner", "xllcenter"}, {"yllcorner", "yllcenter"},
                                              {"cellsize", nullptr},    {"nodata_value", nullptr}};
  auto& h = o.GridHeader;
  bool seen[6] = {};
  bool centre[6] = {};
  for (int n = 0; n < 6; ++n) {
    std::string key;
    if (!text.Word(key)) {
      *o.logger << "FATAL: error reading ascii value #" << n + 1 << " from " << path << "[end-entry]";
      throw 22;
    }
    int index = -1;
    for (int k = 0; k < 6 && index < 0; ++k) {
      if (key == kKeys[k][0] || (kKeys[k][1] && key == kKeys[k][1])) index = k;
    }
    if (index < 0 || seen[index]) {
      *o.logger << "FATAL: error reading the header of the ascii grid " << path << ": \"" << key << "\" "
                << (index < 0 ? "is no key of an ESRI ASCII grid" : "is given twice")
                << " (ncols, nrows, xllcorner or xllcenter, yllcorner or yllcenter, cellsize, nodata_value)"
                << "[end-entry]";
      throw 22;
    }
    seen[index] = true;
    centre[index] = kKeys[index][1] && key == kKeys[index][1];
    // A value that is no finite number (nan, inf, beyond the range of a double) is named by the
    // header check.
    if (!text.Number(h[static_cast<std::size_t>(index)])) {
      *o.logger << "FATAL: error reading ascii value #" << n + 1 << " from " << path << "[end-entry]";
      throw 22;
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (std::isfinite(h[k]) && h[k] != std::floor(h[k])) {
      *o.logger << "FATAL: error reading the header of the ascii grid " << path << ": " << kKeys[k][0] << " "
                << h[k] << " is not a whole number"
                << "[end-entry]";
      throw 22;
    }
  }
  for (int k = 2; k < 4; ++k) {
    if (centre[k]) h[k] -= h[4] / 2;
  }
}

// The header of a grid against what a grid of this model can be, for every format: the six
// values finite, whole numbers of at least one column and row, at most kMaxGridCells cells, a cell
// size within [kMinCellSize, kMaxCellSize] m, and corners and extent within kMaxCoordinate m of
// the origin. The products of the run (cell areas, sums over cells, coordinates of cells) then stay
// finite. Code 22 naming the file and the value.
void CheckGridHeader(modelobject& o, const std::string& path) {
  static constexpr const char* kNames[6] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "nodata_value"};
  const auto& h = o.GridHeader;
  // Whole numbers in full (bounds and sizes read best so), every other value as it reads back.
  const auto exact = [](double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
      return std::to_string(static_cast<long long>(value));
    }
    std::string text;
    AppendExact(text, value);
    return text;
  };
  const auto refuse = [&](const std::string& what) {
    *o.logger << "FATAL: the header of the grid " << path << " " << what << "[end-entry]";
    throw 22;
  };
  for (std::size_t k = 0; k < 6; ++k) {
    if (!std::isfinite(h[k])) refuse("holds " + std::string(kNames[k]) + " " + exact(h[k]) + ", which is no finite number");
  }
  for (std::size_t k = 0; k < 2; ++k) {
    if (h[k] < 1 || h[k] != std::floor(h[k])) {
      refuse("holds " + std::string(kNames[k]) + " " + exact(h[k]) + ": a grid has a whole number of at least one " +
             (k == 0 ? "column" : "row"));
    }
  }
  if (h[0] * h[1] > kMaxGridCells) {
    refuse("announces " + exact(h[0]) + " columns x " + exact(h[1]) + " rows (ncols " + exact(h[0]) + ", nrows " +
           exact(h[1]) + "), " + exact(h[0] * h[1]) + " cells: a grid of a run holds at most " +
           exact(kMaxGridCells) + " cells (2 GB in each grid of doubles)");
  }
  if (!(h[4] >= kMinCellSize && h[4] <= kMaxCellSize)) {
    refuse("holds cellsize " + exact(h[4]) + ": the cell size of a grid lies within " + exact(kMinCellSize) +
           " and " + exact(kMaxCellSize) + " m");
  }
  for (std::size_t k = 2; k < 4; ++k) {
    const double far_end = h[k] + h[k - 2] * h[4];
    if (std::fabs(h[k]) > kMaxCoordinate || std::fabs(far_end) > kMaxCoordinate) {
      refuse("holds " + std::string(kNames[k]) + " " + exact(h[k]) + ": the grid spans " + (k == 2 ? "x" : "y") +
             " from " + exact(h[k]) + " to " + exact(far_end) + " m, where corners and extent of a grid lie within " +
             exact(-kMaxCoordinate) + " and " + exact(kMaxCoordinate) + " m");
    }
  }
}

// A grid file opened, its format recognised and its header read into the object's GridHeader
// (corner keys; a centre key is turned into the corner).
struct OpenedGrid {
  FilePtr file;
  FileFormat format = FileFormat::kUnknown;
  std::unique_ptr<TextCursor> text;  // an ASCII grid's text, at the first value
  long file_size = 0;                // bytes
};

// Opens path (with the retries of OpenWithRetries), recognises the format and reads and checks the
// header; a GIF takes the model's geometry. Code 22 naming the file for an unknown format or a
// header that no grid can have.
OpenedGrid OpenGridFile(modelobject& o, const std::string& path, bool verbose) {
  OpenedGrid grid;
  grid.file = OpenWithRetries(*o.logger, path);
  std::FILE* file = grid.file.get();
  const FileStart start(file);
  // An ASCII grid begins with one of its header keys, in any case.
  const bool ascii = start.StartsWithAnyCase("ncols") || start.StartsWithAnyCase("nrows") ||
                     start.StartsWithAnyCase("xllc") || start.StartsWithAnyCase("yllc") ||
                     start.StartsWithAnyCase("cellsize") || start.StartsWithAnyCase("nodata_value");
  if (ascii) {
    grid.format = FileFormat::kAscii;
  } else if (start.NodataInDoubles()) {
    grid.format = FileFormat::kDouble;
  } else if (start.NodataInFloats()) {
    grid.format = FileFormat::kSingle;
  } else if (start.StartsWith("GIF8")) {
    grid.format = FileFormat::kGif;
  } else {
    *o.logger << "FATAL: could not recognise file format (neither ascii, nor single, double, or GIF) for " << path
              << "[end-entry]";
    throw 22;
  }
  if (verbose) {
    *o.logger << "reading " << path << " for " << o.ModuleName << "..." << "[end-entry]";
  }
  grid.file_size = FileSize(file);

  o.GridHeader.fill(0);
  switch (grid.format) {
    case FileFormat::kAscii:
      grid.text = std::make_unique<TextCursor>(ReadWholeFile(file), start.text_start);
      ReadAsciiHeader(o, *grid.text, path);
      break;
    case FileFormat::kDouble:
      if (!start.IsDouble()) {
        *o.logger << "FATAL: error reading double value from the header of " << path << "[end-entry]";
        throw 22;
      }
      std::copy(std::begin(start.doubles), std::end(start.doubles), o.GridHeader.begin());
      break;
    case FileFormat::kSingle:
      if (!start.IsSingle()) {
        *o.logger << "FATAL: error reading double value #" << start.size / sizeof(float) + 1
                  << " from the header of " << path << "[end-entry]";
        throw 22;
      }
      std::copy(std::begin(start.floats), std::end(start.floats), o.GridHeader.begin());
      break;
    default:
      o.GridHeader = GeometryHeader(o);
      return grid;
  }
  CheckGridHeader(o, path);
  return grid;
}

// Code 22 when the file cannot hold the model grid's cells after its header: an ASCII value takes
// at least two bytes with its separator (the last one one), a binary value its 8 or 4. The message
// names the header's size; for an ASCII grid also the row and column where the numbers end.
void RefuseShortFile(modelobject& o, const OpenedGrid& grid, const std::string& path) {
  if (grid.format == FileFormat::kGif) return;
  const long long cells = static_cast<long long>(o.ncols) * o.nrows;
  const std::string announced = std::to_string(o.ncols) + " columns x " + std::to_string(o.nrows) + " rows (ncols " +
                                std::to_string(o.ncols) + ", nrows " + std::to_string(o.nrows) + ")";
  if (grid.format == FileFormat::kAscii) {
    TextCursor& text = *grid.text;
    if (static_cast<double>(cells) <= std::floor((static_cast<double>(text.Remaining()) + 1) / 2)) return;
    const char* first = text.Position();
    long long count = 0;
    double value = 0;
    while (count < cells && text.WholeNumber(value)) ++count;
    const bool at_end = text.AtEnd();
    text.Rewind(first);
    // A word that is no number is named where the values are read.
    if (!at_end) return;
    const long width = std::max(o.ncols, 1);
    *o.logger << "FATAL: error reading ascii grid " << path << " in ASCII-Format in row " << count / width + 1
              << ", col " << count % width + 1 << ": " << (at_end ? "the file ends there" : "no number there")
              << ", after " << count << " values, while its header announces " << announced << ", " << cells
              << " values"
              << "[end-entry]";
    throw 22;
  }
  const std::size_t value_size = grid.format == FileFormat::kDouble ? sizeof(double) : sizeof(float);
  const long header_bytes = static_cast<long>(kHeaderValues * value_size);
  const long bytes = std::max(grid.file_size - header_bytes, 0L);
  const long long room = bytes / static_cast<long>(value_size);
  if (cells <= room) return;
  // "double grid" also for single precision, as the other messages of the binary reader.
  *o.logger << "FATAL: error reading double grid " << path << ": its header announces " << announced << ", "
            << cells << " values of " << value_size << " bytes, but the file holds " << bytes << " bytes after its "
            << header_bytes << "-byte header, room for " << room << " values"
            << "[end-entry]";
  throw 22;
}

// Code 22 naming the file, the row and the first column whose value is not a finite number (the
// nodata value is finite: the header check makes sure).
void RefuseNonFiniteCells(modelobject& o, const double* row, long i, const std::string& what) {
  for (long j = 1; j <= o.ncols; ++j) {
    if (std::isfinite(row[j])) continue;
    *o.logger << "FATAL: error reading " << what << " in row " << i << ", col " << j << ": the value " << row[j]
              << " is not a finite number"
              << "[end-entry]";
    throw 22;
  }
}

}  // namespace

void modelobject::RefuseDirectory(const std::string& path) const {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return;
  *logger << "FATAL: error opening " << path << ": it is a directory, not a grid file (in " << ModuleName
          << "); give the path of the file itself"
          << "[end-entry]";
  throw 21;
}

void modelobject::ReadGridFileHeader(const std::string& file_name) {
  SigintGuard sigint(false);
  std::string path = file_name;
  PrependPath(InitialStateDirectory, path);
  RefuseDirectory(path);
  OpenedGrid grid = OpenGridFile(*this, path, false);
  if (grid.format == FileFormat::kGif) {
    *logger << "FATAL: " << path << " is a GIF image, which has no grid header: the geometry of the model comes "
            << "from an ASCII or binary (double or single) grid"
            << "[end-entry]";
    throw 22;
  }
  grid.text.reset();
  CloseAfterReading(*logger, grid.file, "FATAL: error closing grid " + path);
}

void modelobject::ReadGrid(const std::string& file_name, Matrix& target, int fill_code, bool allocate, bool verbose,
                           double default_value, bool report_fills, bool /*whole_grid*/, int /*unused*/,
                           bool /*halo*/) {
  SigintGuard sigint(false);
  TestPausePoint::Reach("grid-read");
  std::string path = file_name;
  PrependPath(InitialStateDirectory, path);
  RefuseDirectory(path);
  OpenedGrid opened = OpenGridFile(*this, path, verbose);
  FilePtr& file = opened.file;
  const FileFormat format = opened.format;
  std::unique_ptr<TextCursor>& text = opened.text;

  // Geometry check against the model grid, on the header as written (the message shows it).
  if (!GeometryFits(*this, true)) {
    LogGeometryMismatch(*this, path, ")!", true);
    CloseAfterReading(*logger, file, "FATAL: error closing grid " + path);
    throw 24;
  }
  double* h = GridHeader.data();
  h[2] = std::floor(h[2]);
  h[3] = std::floor(h[3]);

  // A file too short for the cells its header announces fails here, before the grid is
  // allocated: a header of a few bytes cannot make the reader take gigabytes.
  RefuseShortFile(*this, opened, path);

  // Rows 1..nrows. A binary grid read without fill and without the whole-grid flag is read the
  // same way: its readers expect the values of the file.
  if (allocate) {
    target = matrix(1, nrows, 1, ncols);
    target.Fill(nodata);
  } else if (target.Empty()) {
    *logger << "FATAL: error reading grid " << path << " no memory allocated (pointer given to function is NULL)"
            << "[end-entry]";
    throw 22;
  } else if (nrows > 0 && (target.FirstRow() > 1 || target.LastRow() < nrows || target.LastColumn() < ncols)) {
    *logger << "FATAL: error reading grid " << path << ": the target grid does not hold rows 1 to " << nrows
            << " and columns 1 to " << ncols << "[end-entry]";
    throw 22;
  }

  const std::size_t width = static_cast<std::size_t>(std::max(ncols, 0));
  switch (format) {
    case FileFormat::kAscii: {
      // A large grid's numbers are converted by the threads. Any text they cannot take as one
      // number per word is read again number by number, which gives the message of the cell
      // where reading fails.
      const bool by_threads = AsciiValueText::WorthThreads(static_cast<double>(nrows) * ncols);
      const bool converted = by_threads && AsciiValueText(text->Position(), text->End())
                                          .ConvertInParallel(nrows, ncols, [&](long i) { return target[i] + 1; });
      // A new grid holds nodata after the cell where reading fails, whether or not the threads tried.
      if (by_threads && !converted && allocate) target.Fill(nodata);
      for (long i = 1; i <= nrows; ++i) {
        double* row = target[i];
        for (long j = 1; j <= ncols && !converted; ++j) {
          if (!text->WholeNumber(row[j])) {
            *logger << "FATAL: error reading ascii grid " << path << " in ASCII-Format in row " << i << ", col " << j
                    << text->WordFault() << "[end-entry]";
            throw 22;
          }
        }
        // After the threads' conversion, too, the first refused cell in row order is named.
        RefuseNonFiniteCells(*this, row, i, "ascii grid " + path + " in ASCII-Format");
      }
      break;
    }
    case FileFormat::kDouble:
      std::fseek(file.get(), static_cast<long>(kHeaderValues * sizeof(double)), SEEK_SET);
      for (long i = 1; i <= nrows; ++i) {
        if (std::fread(target[i] + 1, sizeof(double), width, file.get()) != width) {
          *logger << "FATAL: error reading double grid " << path << "[end-entry]";
          throw 22;
        }
        RefuseNonFiniteCells(*this, target[i], i, "double grid " + path);
      }
      break;
    case FileFormat::kSingle: {
      std::fseek(file.get(), static_cast<long>(kHeaderValues * sizeof(float)), SEEK_SET);
      std::vector<float> floats(width);
      for (long i = 1; i <= nrows; ++i) {
        if (std::fread(floats.data(), sizeof(float), width, file.get()) != width) {
          *logger << "FATAL: error reading double grid " << path << "[end-entry]";
          throw 22;
        }
        std::copy(floats.begin(), floats.end(), target[i] + 1);
        RefuseNonFiniteCells(*this, target[i], i, "single grid " + path);
      }
      break;
    }
    default:
      try {
        if (!(GifPixelSize > 0)) throw std::string("no image geometry: pixel size 0");
        int width_px = 0;
        int height_px = 0;
        Matrix raster;
        {
          GifImageReader reader(path);
          reader.ReadScreenSize(width_px, height_px);
          if (width_px < 1 || height_px < 1) throw std::string("zero-sized image");
          if (static_cast<double>(width_px) * height_px > kMaxImagePixels) throw std::string("image too large");
          raster = matrix(1, height_px, 1, width_px);
          reader.Decode(raster);
        }
        GifImageReader::ResampleToGrid(raster, width_px, height_px, GifOriginX, GifOriginY, GifPixelSize, xllcorner,
                                       yllcorner, cellsize, target, ncols, nrows, GifMask);
        GifImageReader::MapPixelValues(target, ncols, nrows, GifF1, GifX1, GifF2, GifX2, GifThreshold);
      } catch (const std::string& reason) {
        *logger << "FATAL: error reading GIF " << path << " (" << reason << ")"
                << "[end-entry]";
        throw 22;
      }
      // The mapping of palette indices (factors and offsets of the control file) gives the values.
      for (long i = 1; i <= nrows; ++i) RefuseNonFiniteCells(*this, target[i], i, "GIF " + path);
      break;
  }
  text.reset();
  CloseAfterReading(*logger, file, "FATAL: error closing grid " + path);

  if (fill_code == 1 || fill_code == 2) {
    FillNodata(*this, target, path, fill_code, GridHeader[5], verbose, default_value, report_fills);
  }
}

int modelobject::ReadStack(const std::string& file_name, Matrix3D& target, bool /*whole_grid*/) {
  SigintGuard sigint(false);
  std::string path = file_name;
  PrependPath(InitialStateDirectory, path);
  RefuseDirectory(path);
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *logger << "FATAL: error opening " << path << OpenFailureReason(path, errno) << "[end-entry]";
    throw 21;
  }
  *logger << "reading " << path << " for " << ModuleName << "..."
          << "[end-entry]";

  const FileStart start(file.get());
  std::unique_ptr<TextCursor> text;
  FileFormat format = FileFormat::kUnknown;
  if (start.StartsWith("stack")) {
    format = FileFormat::kAscii;
    text = std::make_unique<TextCursor>(ReadWholeFile(file.get()), start.text_start);
    for (int n = 0; n < 12; ++n) {
      if (!text->Word() || !text->Number(GridHeader[n])) {
        *logger << "FATAL: error reading ascii value #" << n + 1 << " from " << path << "[end-entry]";
        throw 22;
      }
    }
  } else if (start.size < sizeof start.doubles && !start.IsSingle()) {
    // Twelve doubles could not be read; a single stack this small is still read.
    *logger << "FATAL: error reading from " << path << "[end-entry]";
    throw 22;
  } else if (start.IsDouble()) {
    format = FileFormat::kDouble;
    std::copy(std::begin(start.doubles), std::end(start.doubles), GridHeader.begin());
  } else if (start.IsSingle()) {
    format = FileFormat::kSingle;
    std::copy(std::begin(start.floats), std::end(start.floats), GridHeader.begin());
  } else {
    *logger << "FATAL: could not recognise file format (ascii, double or double) for stack " << path << "[end-entry]";
    throw 22;
  }

  const double* h = GridHeader.data();
  const double levels_read = std::floor(h[11]);
  if (!GeometryFits(*this, false)) {
    LogGeometryMismatch(*this, path, ")", false);
    CloseAfterReading(*logger, file, "FATAL: error closing stack (1) " + path);
    throw 24;
  }
  if (!(levels_read >= 0 && levels_read < 1e6)) {
    *logger << "FATAL: error reading from " << path << ": invalid number of levels " << h[11] << "[end-entry]";
    throw 22;
  }
  const int levels = static_cast<int>(levels_read);
  const std::size_t per_cell = static_cast<std::size_t>(levels) + 1;
  const std::size_t width = static_cast<std::size_t>(std::max(ncols, 0));
  const double needed = static_cast<double>(nrows) * ncols * static_cast<double>(per_cell);

  // A file too short for its header's size fails where it ends, before the stack is allocated.
  if (format == FileFormat::kAscii) {
    if (needed > static_cast<double>(text->Remaining()) / 2 + 1) {
      TextCursor probe = *text;
      double value = 0;
      std::size_t index = 0;
      while (static_cast<double>(index) < needed && probe.WholeNumber(value)) ++index;
      // A word that is no number is named where the values are read.
      if (static_cast<double>(index) < needed && probe.AtEnd()) {
        const std::size_t cell = index / per_cell;
        *logger << "FATAL: error reading ascii stack " << path << "at row " << static_cast<long>(cell / width + 1)
                << ", column " << static_cast<long>(cell % width + 1) << ", level "
                << static_cast<long>(index % per_cell) << "[end-entry]";
        throw 22;
      }
    }
  } else {
    const std::size_t value_size = format == FileFormat::kDouble ? sizeof(double) : sizeof(float);
    const long header_size = static_cast<long>(kHeaderValues * value_size);
    const double available = std::floor(static_cast<double>(FileSize(file.get()) - header_size) / value_size);
    if (available < needed) {
      const std::size_t cell = static_cast<std::size_t>(std::max(available, 0.0)) / per_cell;
      *logger << (format == FileFormat::kDouble ? "FATAL: error reading double stack "
                                                : "FATAL: error reading float stack ")
              << path << "at row " << static_cast<long>(cell / width + 1) << ", column "
              << static_cast<long>(cell % width + 1) << "[end-entry]";
      throw 22;
    }
    std::fseek(file.get(), header_size, SEEK_SET);
  }

  target = matrix_3d(1, nrows, 0, ncols, levels);
  // Cells 1..ncols of a row lie one after the other, each with levels 0..levels. A large stack's
  // numbers are converted by the threads as a grid's are; text they cannot take is read again
  // number by number below, into zeroed rows as when reading alone.
  const long row_values = static_cast<long>(width * per_cell);
  const bool by_threads = format == FileFormat::kAscii && AsciiValueText::WorthThreads(needed);
  const bool converted = by_threads && AsciiValueText(text->Position(), text->End())
                                      .ConvertInParallel(nrows, row_values, [&](long i) { return target[i][1]; });
  if (by_threads && !converted) {
    for (long i = 1; i <= nrows; ++i) target[i].Fill(0);
  }
  std::vector<float> floats(format == FileFormat::kSingle ? width * per_cell : 0);
  for (long i = 1; i <= nrows; ++i) {
    double* cells = target[i][1];
    switch (format) {
      case FileFormat::kAscii:
        for (std::size_t k = 0; k < width * per_cell && !converted; ++k) {
          if (!text->WholeNumber(cells[k])) {
            *logger << "FATAL: error reading ascii stack " << path << "at row " << i << ", column "
                    << static_cast<long>(k / per_cell + 1) << ", level " << static_cast<long>(k % per_cell)
                    << text->WordFault() << "[end-entry]";
            throw 22;
          }
        }
        break;
      case FileFormat::kDouble: {
        const std::size_t got = std::fread(cells, sizeof(double), width * per_cell, file.get());
        if (got != width * per_cell) {
          *logger << "FATAL: error reading double stack " << path << "at row " << i << ", column "
                  << static_cast<long>(got / per_cell + 1) << "[end-entry]";
          throw 22;
        }
        break;
      }
      default: {
        const std::size_t got = std::fread(floats.data(), sizeof(float), floats.size(), file.get());
        if (got != floats.size()) {
          *logger << "FATAL: error reading float stack " << path << "at row " << i << ", column "
                  << static_cast<long>(got / per_cell + 1) << "[end-entry]";
          throw 22;
        }
        std::copy(floats.begin(), floats.end(), cells);
        break;
      }
    }
    for (std::size_t k = 0; k < width * per_cell; ++k) {
      if (std::isfinite(cells[k])) continue;
      *logger << "FATAL: error reading " << (format == FileFormat::kAscii    ? "ascii"
                                             : format == FileFormat::kDouble ? "double"
                                                                             : "float")
              << " stack " << path << " at row " << i << ", column " << static_cast<long>(k / per_cell + 1)
              << ", level " << static_cast<long>(k % per_cell) << ": the value " << cells[k]
              << " is not a finite number"
              << "[end-entry]";
      throw 22;
    }
  }
  text.reset();
  CloseAfterReading(*logger, file, "FATAL: error closing stack (3) " + path);
  return levels;
}
