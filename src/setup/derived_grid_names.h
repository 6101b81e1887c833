#pragma once

#include <string>

// File name of a grid derived from source: source cut before the last '.' of its file-name part,
// followed by suffix ("basin.asc" and "basin" give "basin.$csx" with suffix ".$csx"). A '.' in
// the directory part is not cut at, so the derived grid lies next to its source.
std::string DerivedFileName(const std::string& source, const std::string& suffix);
