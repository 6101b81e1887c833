#pragma once

#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/multilayer_landuse_record.h"

class DiagnosticsLog;

// One family of grids that hold parameter-table codes: the texts of its log entries, the words
// of its error message and the code it stops with.
struct CodeGridKind {
  const char* checking_entry;   // logged before the check
  const char* replacing_entry;  // logged before the replacements, followed by the file name
  const char* what;             // "soil type ": names the value in the error message
  const char* table;            // where the code is missing: "the control file "
  int error_code;
  bool positive_only;  // only cells above 0 are checked (irrigation: 0 or below means none)
};

extern const CodeGridKind kLanduseCodeGrid;
extern const CodeGridKind kMultilayerLanduseCodeGrid;
extern const CodeGridKind kSoilCodeGrid;
extern const CodeGridKind kIrrigationCodeGrid;

// Checks the codes of a grid against its table and replaces them by table indices.
//
// codes[1..N] are the table's codes in table order (codes[0] unused). Every cell of rows 1..rows,
// columns 1..columns whose zone value is above nodata (and, with positive_only, whose own value is
// above 0) must hold one of the codes exactly; otherwise the error of kind stops the run. A
// fractional value such as 12.7 is refused in the same way, so that every checked cell is
// renumbered. Then, for k = 1..N in order, every cell of the grid that held codes[k] before this
// call becomes k ("c replaced by k ..." is logged when codes[k] differs from k). saved_copy, when
// not empty, gets the same replacements, so that a restored copy holds indices too.
void CheckAndRenumberCodes(DiagnosticsLog& log, const CodeGridKind& kind, const std::vector<int>& codes, Matrix& grid,
                           const Matrix& zone, int rows, int columns, double nodata, const std::string& file_name,
                           const std::string& data_set_name, Matrix* saved_copy);

// Checks the layer land-use codes of the multilayer entries 1..K against landuse_codes[1..L]
// (code 312) and rewrites LayerCodes to land-use table indices, matching the codes as read.
// A layer code not above nodata marks an absent layer, which layer 1 may not be.
void CheckMultilayerLayerCodes(DiagnosticsLog& log, std::vector<MultilayerLanduseRecord>& multilayer,
                               const std::vector<int>& landuse_codes, double nodata);
