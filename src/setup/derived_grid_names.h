#pragma once

#include <string>

// File name of a grid derived from source: source cut before the last '.' of its file-name part,
// followed by suffix ("basin.asc" and "basin" give "basin.$csx" with suffix ".$csx"). A '.' in
// the directory part is not cut at, so the derived grid lies next to its source (below the output
// folder). A source outside the folder it is read from ("../common/basin.asc", "/data/basin.asc")
// gives its file-name part alone ("basin.$csx"): a derived grid is written inside the output folder.
std::string DerivedFileName(const std::string& source, const std::string& suffix);
