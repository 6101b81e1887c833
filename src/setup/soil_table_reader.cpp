#include "setup/soil_table_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/model_object.h"
#include "framework/text_file_reading.h"
#include "framework/text_tools.h"
#include "framework/unjudged_numbers.h"
#include "framework/word_number.h"
#include "setup/soil_value_ranges.h"

namespace {

constexpr const char* kSection = "[soil_table]";
constexpr std::size_t kMaxNameLength = 199;
constexpr int kBlockCode = 29;
constexpr int kLegacyCode = 30;
// Most layers a soil column may have. Every layer gets its hydraulic tables (tens of kilobytes), so
// a mistaken count of a million layers would take gigabytes before anything else is checked.
constexpr long kMaxLayerCount = 1000;
constexpr double kLegacyTopLayer_m = 0.05;
// Delimiters between the numbers of a block value ("key = 1 2, 3;").
constexpr const char* kValueDelimiters = " \t\r\n;,";

// Thrown inside an entry after its own FATAL entry (if any); the entry's summary turns it into
// the table's code.
struct EntryFailure {};
// Thrown after the FATAL entry of a value read but out of its range: the table's code without the
// summary, which would say that the values could not be read.
struct RangeRefusal {};
// A one-line entry of a method other than 1, whose fields are not read.
struct UnsupportedMethod {};
// The fields of a one-line entry of method 1.
constexpr std::size_t kLegacyFields = 15;

bool IsKeyCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Offset of a whole key in text: not preceded by a letter, digit or '_', and followed by
// optional white space and "=". The first or the last such occurrence; npos when none.
std::size_t FindKey(const std::string& text, const std::string& key, bool last) {
  std::size_t found = std::string::npos;
  for (std::size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 1)) {
    if (pos > 0 && IsKeyCharacter(text[pos - 1])) continue;
    std::size_t q = pos + key.size();
    while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
    if (q >= text.size() || text[q] != '=') continue;
    if (!last) return pos;
    found = pos;
  }
  return found;
}

// The value text of a key found at key_pos: from the "=" after it to the next ";" (or the end).
std::string ValueText(const std::string& text, std::size_t key_pos) {
  const std::size_t eq = text.find('=', key_pos);
  const std::size_t end = text.find(';', eq + 1);
  return text.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
}

// The numbers of a value text, each word one number whole; a word from "#" on is a comment. The
// first word that is no finite number is given in unread (empty when every word was one).
std::vector<double> ReadNumbers(const std::string& value, std::string& unread) {
  std::vector<double> numbers;
  unread.clear();
  std::vector<std::string> words;
  Tokenize(value, kValueDelimiters, words, false);
  for (const std::string& word : words) {
    if (word.starts_with('#')) break;
    double v = 0;
    std::size_t prefix = 0;
    if (ParseWordNumber(word, v, prefix) != WordNumberFault::kNone || !std::isfinite(v)) {
      unread = word;
      break;
    }
    numbers.push_back(v);
  }
  return numbers;
}

// The numbers of field of the soil type with code were read: noted until the field is judged by
// its row (framework/unjudged_numbers.h).
void NoteField(int code, std::string_view field) {
  UnjudgedNumbers::NoteField(kSection, std::to_string(code), field);
}
void FieldJudged(int code, std::string_view field) {
  UnjudgedNumbers::NoteFieldJudged(kSection, std::to_string(code), field);
}

// A whole token as a number.
bool ParseDouble(const std::string& token, double& value) {
  std::size_t prefix = 0;
  return ParseWordNumber(token, value, prefix) == WordNumberFault::kNone && std::isfinite(value);
}

bool ParseInt(const std::string& token, int& value) {
  std::size_t prefix = 0;
  return ParseWordNumber(token, value, prefix) == WordNumberFault::kNone;
}

// The block text from its first "{" on (the whole text when there is none).
std::string FromFirstBrace(const std::string& text) {
  const std::size_t brace = text.find('{');
  return brace == std::string::npos ? text : text.substr(brace);
}

// Reads the keys of one block entry into a record.
class BlockParser {
 public:
  BlockParser(DiagnosticsLog* log, const std::string& text, SoilTypeRecord& record)
      : log_(log), text_(text), r_(record) {}

  bool Has(const std::string& key) const { return FindKey(text_, key, false) != std::string::npos; }

  // What could not be read, for the entry's summary: the field and the word ("\"ksat\" holds
  // \"1e-5m\", which is no number"); empty when the failure lies elsewhere.
  const std::string& Unread() const { return unread_; }

  // "layers": the number of layers of each horizon; sets HorizonCount, LayersPerHorizon and
  // LayerCount.
  void ReadLayers() {
    const std::size_t pos = FindKey(text_, "layers", true);
    if (pos == std::string::npos) Missing("layers");
    const std::string value = ValueText(text_, pos);
    NoteField(r_.code, "layers");
    std::vector<std::string> tokens;
    const int horizons = Tokenize(value, kValueDelimiters, tokens, false);
    if (horizons < 1) NoNumber("layers");
    r_.HorizonCount = horizons;
    r_.LayersPerHorizon.assign(static_cast<std::size_t>(horizons) + 1, 0);
    long sum = 0;
    for (int h = 1; h <= horizons; ++h) {
      int layers = 0;
      if (!ParseInt(tokens[static_cast<std::size_t>(h - 1)], layers)) {
        NotANumber("layers", tokens[static_cast<std::size_t>(h - 1)], "whole number");
      }
      if (layers < 0) BadLayerCount();
      r_.LayersPerHorizon[static_cast<std::size_t>(h)] = layers;
      sum += layers;
    }
    if (sum < 1 || sum > kMaxLayerCount) BadLayerCount();
    r_.LayersPerHorizon[0] = static_cast<int>(sum);
    r_.LayerCount = static_cast<int>(sum);
  }

  // One value per horizon (the last value read holds for the remaining horizons), written to
  // every layer of its horizon; index 0 takes the value of layer 1. Returns the layers covered.
  int ReadHorizonList(const std::string& key, std::vector<double>& list) const {
    const std::size_t pos = FindKey(text_, key, true);
    if (pos == std::string::npos) Missing(key);
    const std::vector<double> values = Numbers(key, pos);
    int first = 0;  // layers of the horizons above
    double value = values[0];
    for (int h = 1; h <= r_.HorizonCount; ++h) {
      if (static_cast<std::size_t>(h) <= values.size()) value = values[static_cast<std::size_t>(h - 1)];
      const int layers = r_.LayersPerHorizon[static_cast<std::size_t>(h)];
      for (int layer = first + 1; layer <= first + layers; ++layer) list[static_cast<std::size_t>(layer)] = value;
      first += layers;
    }
    list[0] = list[1];
    return first;
  }

  // An optional per-horizon list: the list as read, else default_value in every layer.
  void ReadOptionalHorizonList(const std::string& key, std::vector<double>& list, double default_value) const {
    if (Has(key)) {
      ReadHorizonList(key, list);
    } else {
      list.assign(list.size(), default_value);
    }
  }

  // The real after the first occurrence of key; false (value unchanged) when the key is absent.
  bool ReadSingleValue(const std::string& key, double& value) const {
    const std::size_t pos = FindKey(text_, key, false);
    if (pos == std::string::npos) return false;
    value = Numbers(key, pos)[0];
    return true;
  }

  double ReadSingleValueOr(const std::string& key, double default_value) const {
    double value = default_value;
    ReadSingleValue(key, value);
    return value;
  }

  // "GrainSizeDist": sand, silt, clay and stones 1 to 4; checked only when given.
  void ReadGrainSizeDist() const {
    const std::size_t pos = FindKey(text_, "GrainSizeDist", false);
    if (pos == std::string::npos) {
      r_.GrainSizeDist = {0.3333, 0.3333, 0.3334, 0, 0, 0, 0};
      return;
    }
    const std::vector<double> values = Numbers("GrainSizeDist", pos);
    if (values.size() < r_.GrainSizeDist.size()) {
      *log_ << "FATAL: soil type " << r_.code
            << ": \"GrainSizeDist\" needs seven fractions (sand, silt, clay, stones1..4), found " << values.size()
            << "[end-entry]";
      throw EntryFailure{};
    }
    for (std::size_t i = 0; i < r_.GrainSizeDist.size(); ++i) r_.GrainSizeDist[i] = values[i];
    if (r_.GrainSizeDist[0] <= 0) {
      *log_ << "FATAL: Grainsize distribution: fraction of sand must be > 0 \nsoil type: " << r_.code << "\n"
            << text_ << "[end-entry]";
      throw EntryFailure{};
    }
    double sum = 0;
    for (double fraction : r_.GrainSizeDist) {
      if (fraction < 0) {
        *log_ << "FATAL: Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0)\nsoil type: "
              << r_.code << "\n"
              << text_ << "[end-entry]";
        throw EntryFailure{};
      }
      sum += fraction;
    }
    if (std::fabs(sum - 1.0) > 0.0001) {
      *log_ << "FATAL: Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0\n soil "
               "type: "
            << r_.code << "\n"
            << text_ << "[end-entry]";
      throw EntryFailure{};
    }
  }

 private:
  // The numbers of the value of key found at pos: at least one, every word a number.
  std::vector<double> Numbers(const std::string& key, std::size_t pos) const {
    std::string word;
    NoteField(r_.code, key);
    std::vector<double> values = ReadNumbers(ValueText(text_, pos), word);
    if (!word.empty()) NotANumber(key, word, "number");
    if (values.empty()) NoNumber(key);
    return values;
  }
  [[noreturn]] void NoNumber(const std::string& key) const {
    *log_ << "FATAL: soil type " << r_.code << ": no number could be read for \"" << key << "\""
          << "[end-entry]";
    unread_ = "\"" + key + "\" holds no number";
    throw EntryFailure{};
  }
  [[noreturn]] void NotANumber(const std::string& key, const std::string& word, const char* kind) const {
    unread_ = "\"" + key + "\" holds \"" + word + "\", which is no " + kind;
    throw EntryFailure{};
  }
  [[noreturn]] void Missing(const std::string& key) const {
    unread_ = "the key \"" + key + "\" is missing";
    throw EntryFailure{};
  }
  [[noreturn]] void BadLayerCount() const {
    *log_ << "FATAL: soil type " << r_.code
          << ": \"layers\" must give every horizon 0 or more layers and the soil from 1 to " << kMaxLayerCount
          << " layers"
          << "[end-entry]";
    throw EntryFailure{};
  }

  DiagnosticsLog* log_;
  const std::string& text_;
  SoilTypeRecord& r_;
  mutable std::string unread_;
};

// Layer lists for layers 0..LayerCount.
void CreateLists(SoilTypeRecord& r, std::initializer_list<std::vector<double>*> lists) {
  for (std::vector<double>* list : lists) list->assign(static_cast<std::size_t>(r.LayerCount) + 1, 0.0);
}

// Builds the hydraulic tables of layers 0..n and allocates their frozen-soil tables.
void MakeTables(SoilTypeRecord& r) {
  r.AllocateLayerTables();
  for (int layer = 0; layer <= r.LayerCount; ++layer) r.MakeHydraulicTables(layer);
}

}  // namespace

std::string SoilTableReader::EntryPlace() const {
  if (!file_ || entry_start_ < 0) return "";
  const long position = std::ftell(file_);
  std::fseek(file_, entry_start_, SEEK_SET);
  const std::string place = ControlFilePlace(file_, path_);
  std::fseek(file_, position, SEEK_SET);
  return place.empty() ? "" : " (" + std::string(kSection) + ", " + place + ")";
}

// Logs the FATAL entry of a value outside its physical range and fails the entry; horizon 0
// stands for every layer of a one-line entry.
void SoilTableReader::RequireValueRanges(const SoilTypeRecord& r, int horizon, const SoilHorizonValues& v) const {
  for (const char* field : {"theta_sat", "theta_res", "ksat", "alpha"}) FieldJudged(r.code, field);
  const std::string refused = SoilValueOutOfRange(v);
  if (refused.empty()) {
    if (const std::string unusual = UnusualHorizonValues(v); !unusual.empty()) {
      unusual_.push_back("soil type " + std::to_string(r.code) + " (" + r.name + ")" +
                         (horizon > 0 ? ", horizon " + std::to_string(horizon) : std::string()) + ": " + unusual +
                         EntryPlace());
    }
    return;
  }
  *log_ << "FATAL: soil type " << r.code << " (" << r.name << "), ";
  if (horizon > 0) {
    *log_ << "horizon " << horizon;
  } else {
    *log_ << "all layers";
  }
  *log_ << ": " << refused << EntryPlace() << "[end-entry]";
  throw RangeRefusal{};
}

// Thicknesses are checked after ThicknessScaling: a factor can make centimetres of metres too.
void SoilTableReader::RequireThicknesses(const SoilTypeRecord& r,
                                         const std::vector<double>& horizon_thickness_m) const {
  FieldJudged(r.code, "thickness");
  const std::string refused = ThicknessesOutOfRange(horizon_thickness_m);
  if (refused.empty()) return;
  *log_ << "FATAL: soil type " << r.code << " (" << r.name << "), "
        << (r.HorizonCount > 0 ? "every horizon" : "all layers");
  if (r.ThicknessScaling != 1) *log_ << " (scaled by ThicknessScaling = " << r.ThicknessScaling << ")";
  *log_ << ": " << refused << EntryPlace() << "[end-entry]";
  throw RangeRefusal{};
}

void SoilTableReader::RequireDepthRange(const SoilTypeRecord& r, const std::string& key, double depth_m,
                                        double deepest_m, double column_depth_m) const {
  // The depths with rows of their own (EvapMaxDepth is judged against the column only).
  if (key == "MacroDepth" || key == "MaxInterflowDepth") FieldJudged(r.code, key);
  const std::string refused = SoilDepthOutOfRange(key, depth_m, deepest_m, column_depth_m);
  if (refused.empty()) return;
  *log_ << "FATAL: soil type " << r.code << " (" << r.name << "): " << refused << EntryPlace() << "[end-entry]";
  throw RangeRefusal{};
}

void SoilTableReader::NoteUnusual(const SoilTypeRecord& r, double ksat_ms, double thickest_layer_m,
                                  double column_depth_m) const {
  const std::string unusual = UnusualSoilValue(ksat_ms, thickest_layer_m, column_depth_m);
  if (unusual.empty()) return;
  unusual_.push_back("soil type " + std::to_string(r.code) + " (" + r.name + "): " + unusual + EntryPlace());
}

SoilTable SoilTableReader::ReadSoilTable(modelobject& owner) const {
  owner.FindSection(kSection, true);
  std::FILE* file = owner.ControlFile();
  int count = 0;
  ReadCountOfRow(owner, file, &count, "the number of soil types of " + std::string(kSection), "[soil_table]",
                 "number of types", nullptr, kLegacyCode);
  if (count < 0) {
    *log_ << "FATAL: " << kSection << ": the number of soil types must be 0 or more (here " << count << ")"
          << "[end-entry]";
    throw kLegacyCode;
  }

  SoilTable table;
  table.emplace_back(count);
  std::string line;
  file_ = file;
  path_ = owner.ControlFilePath();
  unusual_.clear();
  for (int j = 1; j <= count; ++j) {
    entry_start_ = std::ftell(file);
    if (!ReadLine(file, line)) {
      owner.ControlFileError(
          "soil type " + std::to_string(j) + " of " + std::to_string(count) + " in " + kSection + " ", "(EOF)");
    }
    SoilTypeRecord record(j);
    const bool block = line.find("MultipleHorizons") != std::string::npos || line.find("method") != std::string::npos ||
                       line.find('{') != std::string::npos;
    if (!block) {
      ParseLegacyEntry(line, record);
    } else {
      std::string text = line + "\n";
      while (text.find('}') == std::string::npos) {
        if (!ReadLine(file, line)) {
          *log_ << "FATAL: " << kSection << ": soil type entry " << j
                << " has no closing \"}\" before the end of the control file\n"
                << text << "[end-entry]";
          throw kBlockCode;
        }
        text += line + "\n";
      }
      ParseBlockEntry(text, record);
    }
    if (j >= 2 && record.LayerCount != table.back().LayerCount) {
      const SoilTypeRecord& previous = table.back();
      *log_ << "FATAL: the numbers of soil layers has to be equal for all soil types\n(here: soil type " << record.code
            << ": " << record.LayerCount << " layers, but soil type " << previous.code << ": " << previous.LayerCount
            << " layers)\n\n"
            << "[end-entry]";
      throw kLegacyCode;
    }
    table.push_back(std::move(record));
  }
  file_ = nullptr;
  entry_start_ = -1;
  if (!unusual_.empty()) {
    *log_ << "WARNING: " << kSection << " holds values few soils have, check their units:";
    for (const std::string& text : unusual_) *log_ << "\n" << text;
    *log_ << "[end-entry]";
  }
  return table;
}

void SoilTableReader::ParseLegacyEntry(const std::string& line, SoilTypeRecord& r) const {
  try {
    std::istringstream in(line);
    std::string token;
    // The field read last and its place, for the message of a field that is no number.
    int field = 0;
    const char* field_name = "";
    bool whole = false;
    auto next = [&](const char* name) -> const std::string& {
      ++field;
      field_name = name;
      token.clear();
      if (!(in >> token)) throw EntryFailure{};
      return token;
    };
    // Numbers are noted under the keys of a block entry, as they are judged.
    auto note = [&r](std::string_view name) {
      NoteField(r.code, name == "k" ? "ksat" : name == "n" ? "Par_n" : name);
    };
    auto next_int = [&](int& target, const char* name) {
      whole = true;
      if (!ParseInt(next(name), target)) throw EntryFailure{};
      if (field > 1) note(name);  // not the code
    };
    auto next_double = [&](double& target, const char* name) {
      whole = false;
      if (!ParseDouble(next(name), target)) throw EntryFailure{};
      note(name);
    };
    double k = 0;  // base conductivity
    double sat = 0, res = 0, a = 0, n = 0, t = 0;
    // The fields counted first: a field too many moves every later value into the next field.
    std::size_t fields = 0;
    for (std::istringstream count(line); count >> token;) ++fields;
    token.clear();
    try {
      next_int(r.code, "code");
      r.name = next("name").substr(0, kMaxNameLength);
      next_double(r.FCap, "FCap");
      next_double(r.mSB, "mSB");
      next_double(k, "k");
      next_double(r.suction, "suction");
      next_int(r.method, "method");
      // Other methods had other fields: the method's own message, before their count.
      if (r.method != 1) throw UnsupportedMethod{};
      if (fields > kLegacyFields) {
        *log_ << "FATAL: soil table code " << r.code << ": the one-line entry holds " << fields << " fields, not "
              << kLegacyFields
              << " (code, name, FCap, mSB, k, suction, method, theta_sat, theta_res, alpha, n, number of layers, "
                 "thickness, maxratio, k_recession): a field too many moves every later value"
              << EntryPlace() << "\n" << line << "[end-entry]";
        throw RangeRefusal{};
      }
      next_double(sat, "theta_sat");
      next_double(res, "theta_res");
      next_double(a, "alpha");
      next_double(n, "n");
      next_int(r.LayerCount, "number of layers");
      next_double(t, "thickness");
      next_double(r.maxratio, "maxratio");
      next_double(r.KRecessionLegacy, "k_recession");
    } catch (const EntryFailure&) {
      *log_ << "FATAL: soil table code " << r.code << ": some values could not be read: field " << field << " ("
            << field_name << ") "
            << (token.empty() ? std::string("is missing")
                              : "holds \"" + token + "\", which is no " + (whole ? "whole number" : "number"))
            << EntryPlace() << "\n" << line << "[end-entry]";
      throw RangeRefusal{};
    } catch (const UnsupportedMethod&) {
    }
    r.ksat_topmodel = k;
    if (r.method != 1) {
      *log_ << "FATAL: error reading soil parameters for soil type " << r.code
            << ": only old method 1 (van-Genuchten Parameter) is supported in Flumo newer than 6.4.\n"
            << "Use the new soil type table format instead."
            << "[end-entry]";
      throw EntryFailure{};
    }
    const double recession = r.KRecessionLegacy;
    RequireValueRanges(r, 0, SoilHorizonValues{sat, res, k, a, n, t});
    RequireThicknesses(r, {t});
    // Layers 1 and 2 are always written.
    if (r.LayerCount < 2 || r.LayerCount > kMaxLayerCount) {
      *log_ << "FATAL: soil type " << r.code << ": a one-line soil entry needs from 2 to " << kMaxLayerCount
            << " layers (here " << r.LayerCount << ")"
            << "[end-entry]";
      throw EntryFailure{};
    }

    r.FCapRange = (r.mSB - r.FCap) * 0.01;
    CreateLists(r, {&r.thickness, &r.ksat, &r.theta_sat, &r.theta_res, &r.Par_m, &r.Par_n, &r.alpha, &r.Par_tau});
    for (int i = 0; i <= r.LayerCount; ++i) {
      const auto layer = static_cast<std::size_t>(i);
      r.theta_sat[layer] = sat;
      r.theta_res[layer] = res;
      r.alpha[layer] = a;
      r.Par_n[layer] = n;
      r.Par_m[layer] = 1.0 - 1.0 / n;
      r.Par_tau[layer] = 0.5;
    }
    MakeTables(r);

    if (t < 2 * kLegacyTopLayer_m) {
      *log_ << "FATAL: \nerror soil type " << r.code << ":\nthickness of single layers (here " << t
            << " m)\nhas to be at minimum twice as thick as the\nthickness of the top layer (here " << kLegacyTopLayer_m
            << " m)"
            << "[end-entry]";
      throw EntryFailure{};
    }
    r.thickness.assign(r.thickness.size(), t);
    r.thickness[1] = kLegacyTopLayer_m;
    r.thickness[2] = t - kLegacyTopLayer_m;

    // Conductivity falls with depth down to 2 m, then stays.
    r.ksat[1] = k * std::pow(recession, 0.025);
    r.ksat[2] = k * std::pow(recession, (r.thickness[2] - 0.05) * 0.5 + 0.05);
    for (int i = 3; i <= r.LayerCount; ++i) {
      const auto layer = static_cast<std::size_t>(i);
      const double z = (i - 1.5) * t;
      r.ksat[layer] = z <= 2 ? k * std::pow(recession, z) : r.ksat[layer - 1];
    }
    r.ksat[0] = r.ksat[1];

    // Fields that only block entries set, given values the submodels can use.
    r.TotalThickness = 0;
    for (int i = 1; i <= r.LayerCount; ++i) r.TotalThickness += r.thickness[static_cast<std::size_t>(i)];
    RequireDepthRange(r, "the depth of the column (sum of the layer thicknesses)", r.TotalThickness, kDeepestColumn_m);
    NoteUnusual(r, k, t, r.TotalThickness);
    r.ThicknessScaling = 1;
    r.MaxInterflowDepth = 2;
    r.SU_PAR.fill(0);
    CreateLists(r, {&r.k_recession, &r.DryHeatCapacity, &r.DryDensity, &r.DryThermalConduct});
    r.k_recession.assign(r.k_recession.size(), recession);
    r.DryHeatCapacity.assign(r.DryHeatCapacity.size(), -1.0);
    r.DryDensity.assign(r.DryDensity.size(), -1.0);
    r.DryThermalConduct.assign(r.DryThermalConduct.size(), -1.0);
  } catch (const RangeRefusal&) {
    throw kLegacyCode;
  } catch (...) {
    *log_ << "FATAL: soil table code " << r.code << ": some values could not be read\n" << line << "[end-entry]";
    throw kLegacyCode;
  }
}

void SoilTableReader::ParseBlockEntry(const std::string& text, SoilTypeRecord& r) const {
  const std::string cut = FromFirstBrace(text);
  if (text.find("MultipleHorizons") == std::string::npos) {
    *log_ << "FATAL: soil table definition method unknown " << cut << "[end-entry]";
    throw kBlockCode;
  }
  BlockParser p(log_, cut, r);
  std::string unread;  // the code, name or brace that could not be read
  try {
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || !ParseInt(word, r.code)) {
      unread = word.empty() ? "the code is missing" : "the code \"" + word + "\" is no whole number";
      throw EntryFailure{};
    }
    if (!(in >> word)) {
      unread = "the name is missing";
      throw EntryFailure{};
    }
    r.name = word.substr(0, kMaxNameLength);
    if (text.find('{') == std::string::npos) {
      unread = "the entry has no \"{\" after its code and name";
      throw EntryFailure{};
    }

    p.ReadLayers();
    CreateLists(r, {&r.thickness, &r.ksat, &r.theta_sat, &r.theta_res, &r.Par_m, &r.Par_n, &r.alpha, &r.Par_tau,
                    &r.k_recession, &r.DryHeatCapacity, &r.DryDensity, &r.DryThermalConduct});
    p.ReadHorizonList("ksat", r.ksat);
    p.ReadHorizonList("theta_sat", r.theta_sat);
    p.ReadHorizonList("theta_res", r.theta_res);
    p.ReadHorizonList("alpha", r.alpha);
    p.ReadHorizonList("Par_n", r.Par_n);
    p.ReadHorizonList("thickness", r.thickness);
    for (int h = 1, first = 1; h <= r.HorizonCount; first += r.LayersPerHorizon[static_cast<std::size_t>(h)], ++h) {
      if (r.LayersPerHorizon[static_cast<std::size_t>(h)] < 1) continue;
      const auto l = static_cast<std::size_t>(first);
      RequireValueRanges(
          r, h, SoilHorizonValues{r.theta_sat[l], r.theta_res[l], r.ksat[l], r.alpha[l], r.Par_n[l], r.thickness[l]});
    }
    double highest_ksat_ms = 0;  // as read, before the reduction with depth
    for (int layer = 1; layer <= r.LayerCount; ++layer) {
      highest_ksat_ms = std::max(highest_ksat_ms, r.ksat[static_cast<std::size_t>(layer)]);
    }

    r.EvapMaxDepth = p.ReadSingleValueOr("EvapMaxDepth", r.thickness[1]);
    r.ThicknessScaling = p.ReadSingleValueOr("ThicknessScaling", 1.0);
    if (r.ThicknessScaling != 1) {
      *log_ << "INFO: Soil layers for landuse " << r.code << " will be scaled by a factor of " << r.ThicknessScaling
            << "[end-entry]";
    }
    r.TotalThickness = 0;
    for (int i = 0; i <= r.LayerCount; ++i) {
      const auto layer = static_cast<std::size_t>(i);
      r.thickness[layer] *= r.ThicknessScaling;
      if (i >= 1) r.TotalThickness += r.thickness[layer];
    }
    std::vector<double> horizon_thickness_m;
    double thickest_layer_m = 0;
    for (int h = 1, first = 1; h <= r.HorizonCount; first += r.LayersPerHorizon[static_cast<std::size_t>(h)], ++h) {
      if (r.LayersPerHorizon[static_cast<std::size_t>(h)] < 1) continue;
      const double t = r.thickness[static_cast<std::size_t>(first)];
      horizon_thickness_m.push_back(t);
      thickest_layer_m = std::max(thickest_layer_m, t);
    }
    RequireThicknesses(r, horizon_thickness_m);
    RequireDepthRange(r, "the depth of the column (sum of the layer thicknesses)", r.TotalThickness, kDeepestColumn_m);
    // Soil evaporation is taken from the column's top: a depth below its bottom is a unit slip.
    if (p.Has("EvapMaxDepth")) {
      RequireDepthRange(r, "EvapMaxDepth", r.EvapMaxDepth, kDeepestSoilDepth_m, r.TotalThickness);
    }

    p.ReadGrainSizeDist();
    for (std::size_t i = 0; i < r.SU_PAR.size(); ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "SU_PAR%.02d", static_cast<int>(i));
      r.SU_PAR[i] = p.ReadSingleValueOr(key, 0.0);
    }
    p.ReadOptionalHorizonList("Par_tau", r.Par_tau, 0.5);
    p.ReadOptionalHorizonList("k_recession", r.k_recession, 1.0);
    r.PMacroThresh = p.ReadSingleValueOr("PMacroThresh", 1000.0);
    r.MacroCapacity = p.ReadSingleValueOr("MacroCapacity", 0.0);
    r.CapacityRedu = p.ReadSingleValueOr("CapacityRedu", 1.0);
    r.MacroDepth = p.ReadSingleValueOr("MacroDepth", 1.0);
    RequireDepthRange(r, "MacroDepth", r.MacroDepth);
    p.ReadOptionalHorizonList("DryHeatCapacity", r.DryHeatCapacity, -1.0);
    p.ReadOptionalHorizonList("DryDensity", r.DryDensity, -1.0);
    p.ReadOptionalHorizonList("DryThermalConduct", r.DryThermalConduct, -1.0);
    if (p.ReadSingleValue("KMinFrozenSoil", r.KMinFrozenSoil)) {
      r.KMinFrozenSoilLog = r.KMinFrozenSoil > 0 ? std::log(r.KMinFrozenSoil) : -27.631;
    }
    r.PMacroThresh /= 3600000.0;
    r.MacroCapacity /= 3600000.0;
    r.maxratio = p.ReadSingleValueOr("maxratio", 1000.0);
    r.FCap = p.ReadSingleValueOr("FCap", 25.0);
    r.mSB = p.ReadSingleValueOr("mSB", 35.0);
    r.ksat_topmodel = p.ReadSingleValueOr("ksat_topmodel", 0.00001);
    r.suction = p.ReadSingleValueOr("suction", 300.0);
    r.FCapRange = (r.mSB - r.FCap) * 0.01;
    if (p.Has("Par_m")) {
      p.ReadHorizonList("Par_m", r.Par_m);
    } else {
      for (std::size_t layer = 0; layer < r.Par_m.size(); ++layer) {
        r.Par_m[layer] = r.Par_n[layer] == 0 ? 0.0 : 1.0 - 1.0 / r.Par_n[layer];
      }
    }
    r.MaxInterflowDepth = p.ReadSingleValueOr("MaxInterflowDepth", 2.0);
    RequireDepthRange(r, "MaxInterflowDepth", r.MaxInterflowDepth);
    NoteUnusual(r, highest_ksat_ms, thickest_layer_m, r.TotalThickness);
    MakeTables(r);

    // Conductivity falls with the depth of the layer middle below the top of its horizon, down
    // to MaxInterflowDepth below the surface.
    double depth_m = 0;
    int layer = 0;
    for (int h = 1; h <= r.HorizonCount; ++h) {
      double horizon_depth_m = 0;
      for (int i = 1; i <= r.LayersPerHorizon[static_cast<std::size_t>(h)]; ++i) {
        ++layer;
        const auto l = static_cast<std::size_t>(layer);
        if (layer > 1) depth_m += r.thickness[l - 1] / 2;
        depth_m += r.thickness[l] / 2;
        if (i > 1) horizon_depth_m += r.thickness[l - 1] / 2;
        horizon_depth_m += r.thickness[l] / 2;
        if (depth_m > r.MaxInterflowDepth) return;
        r.ksat[l] *= std::pow(r.k_recession[l], horizon_depth_m);
      }
    }
  } catch (const RangeRefusal&) {
    throw kBlockCode;
  } catch (...) {
    if (unread.empty()) unread = p.Unread();
    *log_ << "FATAL: Soil table code " << r.code << ": some values could not be read"
          << (unread.empty() ? std::string() : ": " + unread) << EntryPlace() << "\n"
          << cut << "[end-entry]";
    throw kBlockCode;
  }
}
