#include "framework/special_output_file.h"

#include "framework/flush_announcement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/general_value_text.h"
#include "framework/model_object.h"
#include "framework/output_file.h"
#include "framework/output_registry.h"
#include "framework/signal_control.h"
#include "framework/special_output.h"
#include "framework/special_output_keys.h"

namespace {

// Ignores SIGINT while rows are written and arms the Ctrl-C handler again afterwards, also when
// the write fails.
class RowWriteGuard {
 public:
  RowWriteGuard() { IgnoreCtrlC(); }
  ~RowWriteGuard() { ArmCtrlC(); }
  RowWriteGuard(const RowWriteGuard&) = delete;
  RowWriteGuard& operator=(const RowWriteGuard&) = delete;
};

// Header lines 1 and 3 name every point: the symbol, then the column and row (line 1) or the map
// coordinates (line 3), then the layer when the entity has levels.
void WritePointNames(std::FILE* f, const std::vector<SpecialOutputEntity>& entities, bool coordinates) {
  std::fputs("YY\tMM\tDD\tHH", f);
  for (const SpecialOutputEntity& e : entities) {
    for (std::size_t i = 0; i < e.ColumnIndices.size(); ++i) {
      if (coordinates) {
        std::fprintf(f, "\t%s/%lg/%lg", e.Symbol.c_str(), e.XList[i], e.YList[i]);
      } else {
        std::fprintf(f, "\t%s/%d/%d", e.Symbol.c_str(), e.ColumnIndices[i], e.RowIndices[i]);
      }
      if (e.HasLevels()) std::fprintf(f, "/%d", e.LevelList[i]);
    }
  }
  std::fputc('\n', f);
}

}  // namespace

SpecialOutputFile::SpecialOutputFile(SpecialOutputClass& owner, const std::string& block_text, int substeps)
    : logger_(owner.logger), owner_(owner), substeps_(substeps) {
  header_ = ReadKeyText(block_text, "header");
  file_name_ = ReadKeyText(block_text, "filename");
  owner.ClaimOutputFile(file_name_);
  file_name_ = owner.OutputPath(file_name_);

  // Each entity's text starts at its keyword, so that the header and file name lines never lend
  // the first entity an "ID" or "Symbol".
  std::string rest = block_text;
  for (std::size_t at; (at = rest.find("entity")) != std::string::npos;) {
    rest.erase(0, at);
    const std::string entity_text = CutBraceBlock(rest);
    entities_.emplace_back(owner, this, entity_text, substeps_);
  }
  for (const SpecialOutputEntity& e : entities_) point_count_ += e.PointCount();

  capacity_ = std::max<std::int64_t>(1, kBufferBytes / (8 * (point_count_ + 1) + 32));
  dates_.resize(static_cast<std::size_t>(capacity_));
  values_.resize(static_cast<std::size_t>(capacity_) * static_cast<std::size_t>(point_count_ + 1));

  if (owner.ProcessNumber == 0) WriteHeaderLines();
}

void SpecialOutputFile::WriteHeaderLines() {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* text = open_memstream(&buffer, &size);
  if (!text) throw std::bad_alloc();
  WritePointNames(text, entities_, false);
  std::fprintf(text, "%s\n", header_.c_str());
  WritePointNames(text, entities_, true);
  std::fclose(text);
  const std::string lines(buffer, size);
  std::free(buffer);
  const auto fail = [log = logger_, name = file_name_](const std::string& reason) {
    *log << "FATAL: error opening file for special output of file\n"
         << name << ": " << reason << "\n-> check file name, disk space or user rights" << "[end-entry]";
    throw 1007;
  };
  // Emptied with its header lines only once the run's set-up has succeeded.
  IgnoreCtrlC();
  try {
    if (owner_.Registry) {
      owner_.Registry->CreateHeaderFile(file_name_, lines, fail);
    } else {
      OutputRegistry().CreateHeaderFile(file_name_, lines, fail);
    }
  } catch (...) {
    RestoreCtrlC();
    throw;
  }
  RestoreCtrlC();
}

void SpecialOutputFile::WriteStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                  int flag, int k) {
  // The first call of a step opens its row; so does a call after a flush in the middle of a step.
  if (new_row_ || rows_used_ == 0) {
    if (rows_used_ >= capacity_) WriteRows();  // the end-of-step call of the last step was missed
    dates_[static_cast<std::size_t>(rows_used_)] = ModelDate{hour, day, month, year};
    std::fill_n(RowValues(rows_used_), point_count_ + 1, 0.0);
    ++rows_used_;
    new_row_ = false;
  }

  double* slots = RowValues(rows_used_ - 1) + 1;
  for (const SpecialOutputEntity& e : entities_) {
    e.TakeValues(flag, k, slots);
    slots += e.PointCount();
  }

  if (k == 0) {
    if (rows_used_ >= capacity_ && rows_used_ != 0) WriteRows();
    new_row_ = true;
  }
}

void SpecialOutputFile::WriteRows() {
  RowWriteGuard guard;
  if (owner_.ProcessNumber == 0) {
    if (FlushAnnounced()) *logger_ << "write " << file_name_ << "[end-entry]";
    std::string reason;
    FilePtr f(OutputFile::Open(file_name_, "a+", reason));
    if (!f) {
      *logger_ << "FATAL: \nerror opening file " << file_name_ << ": " << reason << "[end-entry]";
      throw 65;
    }
    for (std::int64_t r = 0; r < rows_used_; ++r) {
      const ModelDate& d = dates_[static_cast<std::size_t>(r)];
      std::fprintf(f.get(), "%ld\t%ld\t%ld\t%ld", static_cast<long>(d.year), static_cast<long>(d.month),
                   static_cast<long>(d.day), static_cast<long>(d.hour));
      const double* values = RowValues(r);
      for (int p = 1; p <= point_count_; ++p) {
        char text[1 + GeneralValueText::kMaxLength] = {'\t'};  // "\t%g"
        std::fwrite(text, 1, static_cast<std::size_t>(GeneralValueText::Write(text + 1, values[p]) - text), f.get());
      }
      std::fputc('\n', f.get());
    }
    // Rows that did not reach the disk are an error, not a silent loss.
    if (std::string reason; !OutputFile::Close(f.release(), reason)) {
      *logger_ << "FATAL: \nerror writing file " << file_name_ << ": " << reason << "[end-entry]";
      throw 65;
    }
    *logger_ << "(" << static_cast<long long>((8 * point_count_ + 32) * rows_used_) << " of "
             << static_cast<long long>(kBufferBytes) << " buffer-bytes)" << "[end-entry]";
  }
  rows_used_ = 0;
}
