// Registration and lookup of grids in the grid store.
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/model_object.h"

void modelobject::RegisterGrid(int index, const std::string& file_name, Matrix* data, Matrix3D* stack, int levels,
                               const std::string& name, int write_code, long first_row, long last_row) {
  if (index < 1 || index >= GridStore::kRefusedIndex || !Store) {
    *logger << "FATAL: no free grid in memory,(max. " << GridStore::kRefusedIndex << ")!"
            << "[end-entry]";
    throw 12;
  }
  // A write code has at most four digits, each of which has a meaning (tens 9 fills buffer 1
  // without writing it, units 9 writes nothing, hundreds 4..9 ask for no minimum or maximum,
  // thousands 3..9 sum over the vegetation period like 1). A negative code or one of five digits
  // would split into digits of no meaning.
  if (write_code < 0 || write_code > 9999) {
    *logger << "FATAL: error in control file, grid " << name << " (" << file_name << "): write code " << write_code
            << " is none of the defined forms (at most four digits: 0 to 9999)"
            << "[end-entry]";
    throw 17;
  }
  {
    const int units = write_code % 10;
    const int tens = write_code % 100 / 10;
    const int hundreds = write_code % 1000 / 100;
    const bool writes = (units != 0 && units != 9) || (tens != 0 && tens != 9) || (hundreds >= 1 && hundreds <= 3) ||
                        write_code / 1000 != 0;
    if (write_code != 0 && !writes) {
      *logger << "WARNING: grid " << name << " (" << file_name << "): write code " << write_code
              << " writes no file (units digit 0 or 9, tens digit 0 or 9, no minimum or maximum, no "
                 "vegetation-period output)"
              << "[end-entry]";
    }
  }
  GridEntry& e = (*Store)[index];
  e.FileName = file_name;
  if (!e.FirstFileName) {
    e.FirstFileName = file_name;
    e.FirstNameOwned = 1;
  }
  {
    // The names this entry writes under must stay inside the output folder: the grid itself (a
    // stack under its file name, a grid under its first or "outname" name) and the aggregations
    // (under the file name).
    if (WritesGridItself(write_code)) RefuseOutputName(stack ? file_name : *e.FirstFileName);
    if (WritesAggregations(write_code)) RefuseOutputName(file_name);
    // Each file is this entry's alone: another entry (or a table) naming one of them stops here.
    for (const auto& [source, written] : GridOutputNames(write_code, stack ? file_name : *e.FirstFileName, file_name)) {
      ClaimOutputFile(source, ModuleName, written, GridClaimOwner(index));
    }
  }
  e.DataSetName = name;
  e.Data = data;
  e.StackData = stack;
  e.Levels = levels;
  e.BuffersStarted = 0;
  e.AggregationCount = 0;

  e.WriteMode = write_code % 10;
  e.TensDigit = write_code % 100 / 10;
  const int hundreds = write_code % 1000 / 100;
  e.Buffer2Flag = hundreds == 1 || hundreds == 3 ? 1 : 0;
  e.Buffer3Flag = hundreds == 2 || hundreds == 3 ? 1 : 0;
  e.ThousandsDigit = write_code % 10000 / 1000;
  e.FirstRow = first_row;
  e.LastRow = last_row;

  // A buffer of an earlier registration at this index goes; the digits decide what exists now.
  auto make_buffer = [&](bool wanted, Matrix& buffer, std::string& buffer_name) {
    if (wanted) {
      buffer = matrix(first_row, last_row, 1, ncols);
      buffer_name = file_name;
    } else {
      free_matrix(buffer);
      buffer_name.clear();
    }
  };
  make_buffer(e.TensDigit != 0, e.Buffer1, e.BufferFileName1);
  make_buffer(e.Buffer2Flag != 0, e.Buffer2, e.BufferFileName2);
  make_buffer(e.Buffer3Flag != 0, e.Buffer3, e.BufferFileName3);
  make_buffer(e.ThousandsDigit != 0, e.Buffer4, e.BufferFileName4);

  if (e.WriteMode == 8) UpdateOutputGrids(index, 1, 0);
}

void modelobject::ReleaseGrid(int index) {
  if (index < 1 || index > GridStore::kRefusedIndex || !Store) return;
  GridEntry& e = (*Store)[index];
  ForgetOutputClaims(GridClaimOwner(index));
  e.FileName.reset();
  e.DataSetName.reset();
  e.WriteMode = 0;
  e.State = false;
  e.Levels = 0;
  e.Data = nullptr;
  e.StackData = nullptr;
  e.AggregationCount = 0;
  for (Matrix* buffer : {&e.Buffer1, &e.Buffer2, &e.Buffer3, &e.Buffer4}) free_matrix(*buffer);
  for (std::string* name : {&e.BufferFileName1, &e.BufferFileName2, &e.BufferFileName3, &e.BufferFileName4}) {
    name->clear();
  }
  if (e.FirstNameOwned) {
    e.FirstFileName.reset();
    e.FirstNameOwned = 0;
  }
}

void modelobject::MarkAsState(int index) {
  if (Store && index >= 1 && index < GridStore::kRefusedIndex) (*Store)[index].State = true;
}

int modelobject::FindGrid(const std::string& name, bool data_optional) {
  return Store ? Store->Find(name, data_optional) : 0;
}

int modelobject::GridIndex(const std::string& name) {
  const int index = Store ? Store->IndexOf(name) : 0;
  if (index != 0) return index;
  *logger << "FATAL: \n---------------- !!! ERROR !!!  --------------------------\n"
          << name << " not found in memory,\nThese data are needed within " << ModuleName
          << " \nif they are interpolated data, please specify an interpolator for\n"
          << name
          << " in the control file or read it in as a standardfile,\n"
             "-----------------------------------------------------------\n"
          << "[end-entry]";
  throw 33;
}

namespace {

// Index of the first name present in the store, 0 when none is.
int FirstPresent(const GridStore* store, std::initializer_list<const std::string*> names) {
  if (!store) return 0;
  for (const std::string* name : names) {
    if (const int index = store->IndexOf(*name)) return index;
  }
  return 0;
}

void LogNoneOfNames(DiagnosticsLog& log, const std::string& names, const std::string& module) {
  log << "FATAL: \n---------------- !!! ERROR !!!  ------------------------------------\n"
      << "Wether " << names << " \nwhere found in memory,\n"
      << "One of these data sets has to be present within " << module << " \n"
      << "If the data are to be interpolated, please specify an interpolatior for\n"
      << names << " in the control file,\n"
      << "or read it as a standard grid \n"
      << std::string(71, '-') << "\n"
      << "[end-entry]";
}

}  // namespace

int modelobject::GridIndex3(const std::string& name1, const std::string& name2, const std::string& name3) {
  if (const int index = FirstPresent(Store, {&name1, &name2, &name3})) return index;
  LogNoneOfNames(*logger, name1 + ", " + name2 + " or " + name3, ModuleName);
  throw 33;
}

int modelobject::GridIndex4(const std::string& name1, const std::string& name2, const std::string& name3,
                            const std::string& name4) {
  if (const int index = FirstPresent(Store, {&name1, &name2, &name3, &name4})) return index;
  LogNoneOfNames(*logger, name1 + ", " + name2 + ", " + name3 + " or " + name4, ModuleName);
  throw 33;
}
