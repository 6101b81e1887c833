#include "framework/file_claims.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/link_safe_file.h"
#include "framework/original_line_numbers.h"

namespace {

struct Claim {
  std::string name;     // as its section gives it
  std::string section;  // without brackets; empty for the control file itself
  std::string owner;    // a grid entry ("grid 12"): all its claims are one output
  std::string shown;    // the path as the messages name it
  std::string control_file;  // whose lines the messages name
  bool input = false;
  bool pattern = false;
};

// The suffixes of a grid's dated and period names as the grid store writes them, and of the
// periodic grids it reads ("_YYYYMMDDHH"), each letter standing for one digit of the date; a dated
// name may be followed by "_NNN" (the same date again).
constexpr const char* kDatePatterns[] = {"_YYYYMMDD.HHH",    "_YY00.sum",  "_YYMM.sum", "_YYMM.DDs",
                                         "_YY00.mit",        "_YYMM.mit",  "_YYMM.DDm", "_00YY_vegper.mit",
                                         "_00YY_vegper.sum", "_YYYYMMDDHH"};

struct State {
  bool gathering = false;
  // Keyed by the folder's identity and the file's name (Key).
  std::map<std::string, Claim> claims;
};

State& Claims() {
  static State state;
  return state;
}

// The identity of path's folder ("d<device>:<inode>", or the resolved name of a folder not there
// yet) and path's own name.
struct Place {
  std::string folder;
  std::string name;
  std::string Key() const { return folder + "/" + name; }
};

Place PlaceOf(const std::string& path) {
  namespace fs = std::filesystem;
  const std::size_t slash = path.rfind('/');
  Place place;
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    // A name of a folder: the resolved path is all there is.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return {"p" + resolved.parent_path().string(), resolved.filename().string()};
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    place.folder = "d" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
                   std::to_string(static_cast<unsigned long long>(st.st_ino));
    return place;
  }
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  place.folder = "p" + (error ? absolute.lexically_normal() : resolved).string();
  return place;
}

// The date pattern that name ends in, or null.
const char* PatternIn(const std::string& name) {
  for (const char* pattern : kDatePatterns) {
    const std::size_t length = std::strlen(pattern);
    if (name.size() > length && name.compare(name.size() - length, length, pattern) == 0) return pattern;
  }
  return nullptr;
}

std::string Shown(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

std::string PlaceText(const Claim& c, long line) {
  const std::string place = FileClaims::PlaceOfLine(c.control_file, line);
  return place.empty() ? std::string() : " (" + place + ")";
}

// What later claiming the file of first means: nothing (one output, or two inputs) or a stop.
void Meet(const Claim& first, const Claim& later, DiagnosticsLog& log) {
  if (first.input && later.input) return;
  if (!later.owner.empty() && later.owner == first.owner) return;  // one grid entry registered again
  // The lines are looked up only now: a set-up claims hundreds of files and shares few.
  const long first_line = FileClaims::LineOfName(first.control_file, first.section, first.name);
  long line = FileClaims::LineOfName(later.control_file, later.section, later.name);
  if (!first.input && !later.input && first.name == later.name && first.section == later.section) {
    // One name in one section: a later line naming it again is a second output; without one, the
    // output that claimed the file claims it again.
    line = FileClaims::LineOfName(later.control_file, later.section, later.name, first_line);
    if (line <= 0 && later.owner.empty() && first.owner.empty()) return;
  }
  // The file as it is written, and the pattern it meets when one of them is one.
  const Claim& named = later.pattern ? first : later;
  const Claim& pattern = later.pattern ? later : first;
  std::string file = named.shown;
  if (named.pattern != pattern.pattern) file += " (" + pattern.shown + ")";
  if (first.input || later.input) {
    const Claim& output = first.input ? later : first;
    const Claim& input = first.input ? first : later;
    const long output_line = first.input ? line : first_line;
    const long input_line = first.input ? first_line : line;
    log << "FATAL: the output \"" << output.name << "\" of [" << output.section << "]" << PlaceText(output, output_line)
        << " names " << file << ", which the run reads as "
        << (input.section.empty() ? std::string("its control file")
                                  : "the input \"" + input.name + "\" of [" + input.section + "]" +
                                        PlaceText(input, input_line))
        << ": the run must not write over a file it reads; give the output another name" << "[end-entry]";
    throw FileClaims::kConflictCode;
  }
  // Both would write the file: the later header over the earlier rows, or one output lost.
  log << "FATAL: the output \"" << later.name << "\" of [" << later.section << "]" << PlaceText(later, line)
      << " and the output \"" << first.name << "\" of [" << first.section << "]" << PlaceText(first, first_line)
      << " name one file, " << file << ": one file cannot hold two outputs; give one of them another name"
      << "[end-entry]";
  throw FileClaims::kConflictCode;
}

void Add(const std::string& path, Claim claim, DiagnosticsLog& log) {
  State& s = Claims();
  if (!s.gathering) return;
  const Place place = PlaceOf(path);
  claim.pattern = PatternIn(place.name) != nullptr;
  const auto [at, added] = s.claims.emplace(place.Key(), claim);
  if (!added) {
    Meet(at->second, claim, log);
    // A file read by several: none of them may write it.
    if (at->second.input && claim.input && at->second.owner != claim.owner) at->second.owner.clear();
    return;
  }
  // A name against the patterns of its folder, a pattern against the names there.
  const std::string folder = place.folder + "/";
  for (auto it = s.claims.lower_bound(folder); it != s.claims.end() && it->first.compare(0, folder.size(), folder) == 0;
       ++it) {
    if (it == at || it->second.pattern == claim.pattern) continue;
    const std::string other = it->first.substr(folder.size());
    const bool meets = claim.pattern ? FileClaims::PatternMeets(place.name, other)
                                     : FileClaims::PatternMeets(other, place.name);
    if (meets) Meet(it->second, claim, log);
  }
}

// Whether line holds name as a word of its own: bounded by the line's ends, blanks, "=", ";",
// "," or quotes, so that "x.tab" is not found in "./x.tab" or "old_x.tab".
bool HoldsWord(const std::string& line, const std::string& name) {
  const auto bound = [](char c) { return std::strchr(" \t\r=;,\"'", c) != nullptr; };
  for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || bound(line[at - 1])) && (end == line.size() || bound(line[end]))) return true;
  }
  return false;
}

}  // namespace

void FileClaims::Gather(bool on) {
  State& s = Claims();
  s.claims.clear();
  s.gathering = on;
}

bool FileClaims::Gathering() { return Claims().gathering; }

void FileClaims::ClaimOutput(const std::string& path, const std::string& name, const std::string& section,
                             const std::string& owner, const std::string& control_file, DiagnosticsLog& log) {
  if (!Claims().gathering) return;
  if (const std::string what = LinkSafeFile::SpecialFileAt(path); !what.empty()) {
    const std::string place = PlaceOfLine(control_file, LineOfName(control_file, section, name));
    log << "FATAL: the output \"" << name << "\" of [" << section << "]" << (place.empty() ? "" : " (" + place + ")")
        << " names " << Shown(path) << ", where " << what
        << " stands: the run writes its outputs as regular files only; remove it or give the output another name"
        << "[end-entry]";
    throw kConflictCode;
  }
  Add(path, Claim{name, section, owner, Shown(path), control_file, false, false}, log);
}

void FileClaims::ClaimInput(const std::string& path, const std::string& name, const std::string& section,
                            const std::string& owner, const std::string& control_file, DiagnosticsLog& log) {
  Add(path, Claim{name, section, owner, Shown(path), control_file, true, false}, log);
}

void FileClaims::Forget(const std::string& owner) {
  std::erase_if(Claims().claims, [&](const auto& claim) { return claim.second.owner == owner; });
}

bool FileClaims::PatternMeets(const std::string& pattern, const std::string& name) {
  const char* suffix = PatternIn(pattern);
  if (!suffix) return false;
  const std::size_t length = std::strlen(suffix);
  const std::size_t stem = pattern.size() - length;
  if (name.size() < pattern.size() || name.compare(0, stem, pattern, 0, stem) != 0) return false;
  for (std::size_t k = 0; k < length; ++k) {
    const char want = suffix[k];
    const char got = name[stem + k];
    const bool digit = want == 'Y' || want == 'M' || want == 'D' || want == 'H';
    if (digit ? !std::isdigit(static_cast<unsigned char>(got)) : got != want) return false;
  }
  const std::string rest = name.substr(pattern.size());
  if (rest.empty()) return true;
  // The same date written again: "_NNN" after the dated name.
  return std::strcmp(suffix, kDatePatterns[0]) == 0 && rest.size() > 1 && rest[0] == '_' &&
         rest.find_first_not_of("0123456789", 1) == std::string::npos;
}

long FileClaims::LineOfName(const std::string& control_file, const std::string& section, const std::string& name,
                            long after) {
  std::ifstream in(control_file);
  bool inside = false;
  long number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '[') {
      inside = line.compare(first, section.size() + 2, "[" + section + "]") == 0;
    } else if (inside && number > after && !name.empty() && HoldsWord(line, name)) {
      return number;
    }
  }
  return 0;
}

std::string FileClaims::PlaceOfLine(const std::string& control_file, long line) {
  if (line <= 0) return {};
  return "line " + std::to_string(OriginalLineNumbers::Of(control_file, line)) + " of " +
         OriginalLineNumbers::FileOf(control_file);
}
