#include "framework/zonal_statistic.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/flush_announcement.h"
#include "framework/general_value_text.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/output_file.h"
#include "framework/output_registry.h"
#include "framework/signal_control.h"

namespace {

// Makes the folders of a table's name (relative, inside the output folder: NameFault has passed)
// that are missing below the folder of the output prefix ("output/" of "output/run1_"), one by
// one, so that "tables/qg.tab" is written as the folders of derived grids are. Nothing is made
// through a symbolic link: a link on the way ends the making, and the table's own open decides.
// Returns the folders made; on failure the folder that could not be made and the reason.
bool MakeTableFolders(const std::string& prefix, const std::string& name, std::vector<std::string>& made,
                      std::string& failed, std::string& reason) {
  // An absolute name (taken as given without an output directory) lies in no output folder.
  if (prefix.empty() && !name.empty() && (name[0] == '/' || name[0] == '~')) return true;
  const std::size_t prefix_slash = prefix.rfind('/');
  const std::string base = prefix_slash == std::string::npos ? std::string() : prefix.substr(0, prefix_slash + 1);
  const std::string rest = prefix.substr(base.size()) + name;
  for (std::size_t slash = 1; slash < rest.size(); ++slash) {
    if (rest[slash] != '/' || rest[slash - 1] == '/') continue;
    const std::string folder = base + rest.substr(0, slash);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      return true;  // a link or a file: nothing is made through or over it
    }
    if (errno != ENOENT || (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)) {
      failed = folder;
      reason = std::strerror(errno);
      return false;
    }
    made.push_back(folder);
  }
  return true;
}

}  // namespace

zonalstatistic::zonalstatistic(int& error_code, DiagnosticsLog* log, const Matrix* weight_grid, int grid_rows,
                               int grid_columns, std::span<ZoneRecord> zones, int zone_count, int statcode,
                               int precision, const std::string& table_path, const std::string& output_directory,
                               const std::vector<int>& output_list)
    : logger_(log), table_path_(table_path) {
  error_code = 0;
  ready_ = 1;
  if (statcode <= 1000) {
    mode_ = -1;
    return;
  }
  auto fail = [&](int code) {
    error_code = code;
    ready_ = 0;
    mode_ = -1;
    FreeBuffers();
  };

  mode_ = statcode / 1000;
  steps_per_row_ = statcode % 1000;
  precision_ = precision;
  output_directory_ = output_directory;
  zone_count_ = std::max(zone_count, 0);
  output_list_.assign(1, 0);
  output_list_.insert(output_list_.end(), output_list.begin(), output_list.end());
  list_length_ = std::min(zone_count_, static_cast<int>(output_list.size()));

  // Relative to the output directory; without one (a table of its own) an absolute path is taken
  // as given.
  if (const std::string fault = OutputFile::NameFault(table_path_, output_directory_.empty()); !fault.empty()) {
    *logger_ << "FATAL: the statistics table name \"" << table_path_ << "\" " << fault
             << ": every output of a run stays inside its output folder" << "[end-entry]";
    fail(kNameError);
    return;
  }
  std::vector<std::string> made;
  std::string failed, reason;
  if (!MakeTableFolders(output_directory_, table_path_, made, failed, reason)) {
    *logger_ << "FATAL: error creating the folder " << failed << " for the statistics table " << table_path_
             << ": " << reason << "[end-entry]";
    fail(kFolderError);
    return;
  }
  for (const std::string& folder : made) {
    *logger_ << "created the folder " << folder << " for the statistics table " << table_path_ << "[end-entry]";
  }
  if (!output_directory_.empty()) modelobject::PrependPath(output_directory_, table_path_);

  if (steps_per_row_ == 0) {
    // Such a table would never complete a row and stay empty below its header.
    *logger_ << "FATAL: statistics table " << table_path_ << ": statcode " << statcode
             << " gives 0 steps per row (expected 1 to 999 after the thousands)"
             << "[end-entry]";
    fail(kNoStepsPerRow);
    return;
  }
  if (zones.size() < static_cast<std::size_t>(zone_count_) + 1) {
    *logger_ << "FATAL: statistics table " << table_path_ << ": the zone table holds "
             << static_cast<long>(zones.size()) << " records for " << zone_count_ << " zones"
             << "[end-entry]";
    fail(kConstructionError);
    return;
  }
  zones_ = zones.data();

  weight_grid_ = weight_grid;
  if (weight_grid_ && !weight_grid_->Empty() && weight_grid_->FirstRow() <= 1) {
    // Only cells the matrix holds are looked up.
    weight_rows_ = static_cast<int>(std::min<long>(grid_rows, weight_grid_->LastRow()));
    weight_columns_ = static_cast<int>(std::min<long>(grid_columns, weight_grid_->LastColumn()));
  } else {
    weight_grid_ = nullptr;
  }

  // A list longer than the zone count holds, its codes being ascending, a code beyond the zones:
  // it is looked for as well, so that no subbasin of the list goes missing from the table unsaid.
  const int listed = static_cast<int>(output_list.size());
  if (listed >= 1) {
    list_map_.assign(static_cast<std::size_t>(listed) + 1, 0);
    for (int j = 1; j <= listed; ++j) {
      const int code = output_list_[static_cast<std::size_t>(j)];
      for (int i = j; i <= zone_count_; ++i) {
        if (static_cast<int>(zones_[i].zone_code) == code) {
          list_map_[static_cast<std::size_t>(j)] = i;
          break;
        }
      }
      if (list_map_[static_cast<std::size_t>(j)] == 0) {
        // The construction's code 1 ends the set-up: the cause must stand in a FATAL entry of its own.
        *logger_ << "FATAL: \n\n ------ error ------\n\n there is a code in the output list which no zone exists for ("
                 << code << "): [output_list] names the subbasin " << code << ", but the zone grid of the statistics table "
                 << table_path_ << " holds ";
        if (zone_count_ == 0) *logger_ << "no subbasin";
        if (zone_count_ > 0) *logger_ << (zone_count_ == 1 ? "only the code " : "only the codes ");
        constexpr int kCodesNamed = 20;  // a zone grid of thousands of subbasins is not listed whole
        for (int i = 1; i <= std::min(zone_count_, kCodesNamed); ++i) {
          *logger_ << (i > 1 ? ", " : "") << static_cast<long long>(zones_[i].zone_code);
        }
        if (zone_count_ > kCodesNamed) *logger_ << ", ... (" << zone_count_ << " codes)";
        *logger_ << " (codes of the list in ascending order, each a subbasin of the zone grid)" << "[end-entry]";
        fail(kConstructionError);
        return;
      }
    }
  }

  // c: zone columns in modes 2, 4, 5 and 6; modes 7 and more size their arrays like 5 and 6.
  int c = list_length_;
  if (mode_ == 1 || mode_ == 3) c = 0;
  if (mode_ == 2 || mode_ == 4) c = zone_count_;
  if (mode_ == 2 || mode_ == 4) {
    for (int i = 1; i <= zone_count_; ++i) column_zones_.push_back(i);
  } else if (mode_ == 5 || mode_ == 6) {
    for (int j = 1; j <= list_length_; ++j) column_zones_.push_back(list_map_[static_cast<std::size_t>(j)]);
  }

  row_capacity_ =
      (mode_ == 1 || mode_ == 3) ? kDomainOnlyCapacity : std::max<std::int64_t>(1, kBufferBytes / (8 * (c + 1) + 32));
  row_stride_ = c + 1;
  // The buffer grows with the rows it holds (BeginRow): zeroing the whole of it for each of a run's
  // tables at set-up took a quarter of the time a run spends outside its parallel regions.
  row_dates_.clear();
  row_values_.clear();
  const auto array_size = static_cast<std::size_t>(c) + 2;
  last_values_.assign(array_size, 0.0);
  accumulation_.assign(array_size, 0.0);
  area_fractions_.assign(array_size, 0.0);
  zone_codes_.assign(array_size, 0);
  last_row_date_ = RowDate{};
  registry_width_ = (mode_ == 1 || mode_ == 3) ? 2 : c + 1;

  for (int i = 0; i <= zone_count_; ++i) {
    zones_[i].area_sum = 0;
    zones_[i].cell_count = 0;
    zones_[i].weight_sum = 0;
  }
  if (steps_per_row_ >= 2) {
    const auto n1 = static_cast<std::size_t>(zone_count_) + 1;
    interval_weighted_sum_.assign(n1, 0.0);
    interval_weight_count_.assign(n1, 0.0);
    interval_weight_sum_.assign(n1, 0.0);
  }
}

zonalstatistic::~zonalstatistic() {
  if (deferred_in_) deferred_in_->ForgetDeferredTable(this);
}

// Weighted value sum / weight sum; 0 for a zone without cells (and for cells whose weights sum to 0,
// which would otherwise print "nan").
double zonalstatistic::ZoneMean(const ZoneRecord& z) {
  return (z.area_sum > 0 && z.weight_sum != 0) ? z.cell_count / z.weight_sum : 0.0;
}

void zonalstatistic::OpenFile(const char* mode) {
  std::string reason;
  file_.reset(OutputFile::Open(table_path_, mode, reason));
  if (!file_) {
    *logger_ << "FATAL: error opening the statistics table " << table_path_ << ": " << reason << "[end-entry]";
    throw kOpenError;
  }
}

void zonalstatistic::CloseFile() {
  std::FILE* f = file_.release();
  if (!f) return;
  if (std::string reason; !OutputFile::Close(f, reason)) {
    *logger_ << "FATAL: cannot close " << table_path_ << ": " << reason << "[end-entry]";
    throw kCloseError;
  }
}

void zonalstatistic::PrintValue(std::FILE* file, double value) const {
  if (precision_ < kSignificantDigits) {
    std::fprintf(file, "\t%.*f", precision_, value);
  } else {
    // ("\t%.6g" as fprintf writes it; tables of many zones write a value per zone and step)
    char text[1 + GeneralValueText::kMaxLength] = {'\t'};
    std::fwrite(text, 1, static_cast<std::size_t>(GeneralValueText::Write(text + 1, value) - text), file);
  }
}

void zonalstatistic::FlushBuffer() {
  if (IsOff() || rows_in_buffer_ == 0) return;
  if (header_pending_) CreateTableFile();
  IgnoreCtrlC();
  const bool announced = FlushAnnounced();
  if (announced) *logger_ << "write " << table_path_;
  OpenFile("a+");
  for (std::int64_t r = 0; r < rows_in_buffer_; ++r) {
    const RowDate& d = row_dates_[static_cast<std::size_t>(r)];
    std::fprintf(file_.get(), "%2lld\t%2lld\t%2lld\t%2lld", static_cast<long long>(d.year),
                 static_cast<long long>(d.month), static_cast<long long>(d.day), static_cast<long long>(d.hour));
    const double* values = row_values_.data() + r * row_stride_;
    for (std::int64_t k = 0; k < row_value_count_; ++k) PrintValue(file_.get(), values[k]);
    std::fputc('\n', file_.get());
  }
  CloseFile();
  if (announced) {
    *logger_ << "(" << static_cast<long long>((8 * row_value_count_ + 32) * rows_in_buffer_) << " of "
             << static_cast<long long>(kBufferBytes) << " buffer-bytes)"
             << "[end-entry]";
  }
  ArmCtrlC();
  rows_in_buffer_ = 0;
  row_value_count_ = 0;
}

void zonalstatistic::AddValue(int row, int column, int zone, double value, double weight) {
  if (IsOff() || zone < 0 || zone > zone_count_) return;
  AddValueTo(zones_[zone], row, column, value, weight);
}

void zonalstatistic::AddValueTo(ZoneRecord& z, int row, int column, double value, double weight) const {
  z.area_sum += weight;
  if (weight_grid_ && row >= 1 && column >= 1 && row <= weight_rows_ && column <= weight_columns_) {
    const double a = (*weight_grid_)[row][column];
    if (a > kWeightThreshold) {
      z.weight_sum += a * weight;
      z.cell_count += value * a * weight;
      return;
    }
  }
  z.weight_sum += weight;
  z.cell_count += value * weight;
}

void zonalstatistic::PrepareRowSums(long first_row, long last_row) {
  if (IsOff()) return;
  constexpr std::size_t kLine = 64 / sizeof(double);
  const std::size_t stride = ((static_cast<std::size_t>(zone_count_) + 1) * 3 + kLine - 1) / kLine * kLine;
  const auto size = static_cast<std::size_t>(std::max(last_row - first_row + 1, 0L)) * stride + kLine;
  if (first_row == row_sums_first_ && last_row == row_sums_last_ && row_sums_.size() == size) return;
  row_sums_first_ = first_row;
  row_sums_last_ = last_row;
  row_sums_stride_ = stride;
  row_sums_.assign(size, 0.0);
  const auto address = reinterpret_cast<std::uintptr_t>(row_sums_.data());
  row_sums_begin_ = (kLine - address / sizeof(double) % kLine) % kLine;
}

void zonalstatistic::ClearRowSums(long row) {
  if (IsOff() || row < row_sums_first_ || row > row_sums_last_) return;
  std::fill_n(RowSumsOf(row), (static_cast<std::size_t>(zone_count_) + 1) * 3, 0.0);
}

void zonalstatistic::CombineRowSums() {
  if (IsOff()) return;
  for (long row = row_sums_first_; row <= row_sums_last_; ++row) {
    const double* z = RowSumsOf(row);
    for (int i = 0; i <= zone_count_; ++i, z += 3) {
      zones_[i].area_sum += z[0];
      zones_[i].cell_count += z[1];
      zones_[i].weight_sum += z[2];
    }
  }
}

void zonalstatistic::BeginStep() {
  if (IsOff()) return;
  ++step_counter_;
  for (int i = 0; i <= zone_count_; ++i) {
    zones_[i].area_sum = 0;
    zones_[i].cell_count = 0;
    zones_[i].weight_sum = 0;
  }
}

void zonalstatistic::AddIntervalSums(int first) {
  for (int i = first; i <= zone_count_; ++i) {
    const auto k = static_cast<std::size_t>(i);
    zones_[i].cell_count += interval_weighted_sum_[k];
    if (MeansOverSteps()) {
      zones_[i].area_sum += interval_weight_count_[k];
      zones_[i].weight_sum += interval_weight_sum_[k];
    }
  }
}

void zonalstatistic::CopySumsToInterval() {
  for (int i = 0; i <= zone_count_; ++i) {
    const auto k = static_cast<std::size_t>(i);
    interval_weighted_sum_[k] = zones_[i].cell_count;
    interval_weight_count_[k] = zones_[i].area_sum;
    interval_weight_sum_[k] = zones_[i].weight_sum;
  }
}

void zonalstatistic::ClearInterval() {
  std::fill(interval_weighted_sum_.begin(), interval_weighted_sum_.end(), 0.0);
  std::fill(interval_weight_count_.begin(), interval_weight_count_.end(), 0.0);
  std::fill(interval_weight_sum_.begin(), interval_weight_sum_.end(), 0.0);
}

void zonalstatistic::BeginRow(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  if (rows_in_buffer_ >= row_capacity_) FlushBuffer();  // never write past the buffer
  const auto rows = static_cast<std::size_t>(rows_in_buffer_) + 1;
  if (row_dates_.size() < rows) {
    row_dates_.resize(rows);
    row_values_.resize(rows * static_cast<std::size_t>(row_stride_), 0.0);
  }
  row_dates_[static_cast<std::size_t>(rows_in_buffer_)] = RowDate{year, month, day, hour};
  ++rows_in_buffer_;
  last_row_date_ = RowDate{year, month, day, hour};
  row_value_count_ = 0;
}

void zonalstatistic::AppendValue(double value) {
  if (row_value_count_ >= row_stride_) return;
  row_values_[static_cast<std::size_t>((rows_in_buffer_ - 1) * row_stride_ + row_value_count_)] = value;
  ++row_value_count_;
  last_values_[static_cast<std::size_t>(row_value_count_)] = value;
}

void zonalstatistic::AppendZoneValues(double (*value_of)(const ZoneRecord&)) {
  if (mode_ == 2 || mode_ == 4) {
    for (int i = 1; i <= zone_count_; ++i) AppendValue(value_of(zones_[i]));
  } else if (mode_ == 5 || mode_ == 6) {
    // The listed codes are matched one after another in zone order.
    int next = 1;
    for (int i = 1; i <= zone_count_ && next <= list_length_; ++i) {
      if (static_cast<int>(zones_[i].zone_code) == output_list_[static_cast<std::size_t>(next)]) {
        AppendValue(value_of(zones_[i]));
        ++next;
      }
    }
  }
}

void zonalstatistic::FinishRow() {
  if (steps_per_row_ >= 2) ClearInterval();
  step_counter_ = 0;
  if (rows_in_buffer_ >= row_capacity_) FlushBuffer();
}

void zonalstatistic::EndStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  if (IsOff()) return;
  if (steps_per_row_ >= 2) AddIntervalSums(0);
  const bool completes_row = step_counter_ == steps_per_row_;
  if (completes_row) BeginRow(year, month, day, hour);

  double total_weighted_sum = 0;
  double total_weight_sum = 0;
  for (int i = 1; i <= zone_count_; ++i) {
    total_weight_sum += zones_[i].weight_sum;
    total_weighted_sum += zones_[i].cell_count;
  }
  if (completes_row) AppendZoneValues(&ZoneMean);
  last_value_ = total_weight_sum > 0 ? total_weighted_sum / total_weight_sum : 0.0;

  if (steps_per_row_ >= 2) CopySumsToInterval();
  if (completes_row) {
    AppendValue(last_value_);
    FinishRow();
  }
}

std::FILE* zonalstatistic::BeginHeader() {
  header_stream_ = open_memstream(&header_buffer_, &header_size_);
  if (!header_stream_) throw std::bad_alloc();
  return header_stream_;
}

void zonalstatistic::EndHeader(OutputRegistry* registry) {
  std::fclose(header_stream_);
  header_stream_ = nullptr;
  header_.assign(header_buffer_, header_size_);
  std::free(header_buffer_);
  header_buffer_ = nullptr;
  header_pending_ = true;
  if (!deferred_in_ && registry && registry->DefersTableFiles()) {
    registry->AddDeferredTable(this);
    deferred_in_ = registry;
  }
  if (!deferred_in_) CreateTableFile();
}

void zonalstatistic::CreateTableFile() {
  if (deferred_in_) {
    deferred_in_->ForgetDeferredTable(this);
    deferred_in_ = nullptr;
  }
  if (!header_pending_) return;
  header_pending_ = false;
  IgnoreCtrlC();
  OpenFile("wt");
  std::fwrite(header_.data(), 1, header_.size(), file_.get());
  CloseFile();
  RestoreCtrlC();
  header_.clear();
}

int zonalstatistic::WriteHeader(const std::string& name, const std::string& text, OutputRegistry* registry, int size) {
  if (IsOff()) return -1;
  std::FILE* f = BeginHeader();

  const int index = registry ? registry->FirstFree(size) : -1;
  if (index >= 0) {
    FillRegistryEntry((*registry)[index]);
  }

  std::fputs("YY\tMM\tDD\tHH", f);
  std::size_t column = 1;
  for (int z : column_zones_) {
    std::fprintf(f, "\t\"%.0lf\"", zones_[z].zone_code);
    last_values_[column] = 0;
    accumulation_[column] = 0;
    zone_codes_[column] = static_cast<std::int64_t>(zones_[z].zone_code);
    ++column;
  }
  std::fputs("\ttot_average\n", f);

  name_text_ = name + "_submodel:" + text;
  std::fprintf(f, "%s\n", name_text_.c_str());

  std::fputs("--\t--\t--\t--", f);
  column = 1;
  for (int z : column_zones_) {
    std::fprintf(f, "\t%.7lf", zones_[z].area_fraction);
    area_fractions_[column++] = zones_[z].area_fraction;
  }
  std::fputs("\t1.0000\n", f);
  // The domain column follows the zone columns.
  last_values_[column] = 0;
  accumulation_[column] = 0;
  zone_codes_[column] = 0;
  area_fractions_[column] = 1.0;

  EndHeader(registry);
  return index;
}

void zonalstatistic::FreeBuffers() {
  row_dates_ = {};
  row_values_ = {};
  interval_weighted_sum_ = {};
  interval_weight_count_ = {};
  interval_weight_sum_ = {};
  list_map_ = {};
}

void zonalstatistic::Release() {
  if (IsOff()) return;
  if (rows_in_buffer_ > 0 && ready_) FlushBuffer();
  FreeBuffers();
  rows_in_buffer_ = 0;
  // Every later call returns at once; the registry arrays live on until the writer is destroyed.
  mode_ = -1;
}

void zonalstatistic::FillRegistryEntry(RegistryEntry& e) {
  e.year = last_row_date_.year;
  e.month = last_row_date_.month;
  e.day = last_row_date_.day;
  e.hour = last_row_date_.hour;
  e.width = registry_width_;
  e.last_values = last_values_.data();
  e.accumulation = accumulation_.data();
  e.area_fractions = area_fractions_.data();
  e.name = &name_text_;
  e.zone_codes = zone_codes_.data();
}
