// The control-file preprocessor: "$set" symbols, "#" comments and "//" joins.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/output_file.h"
#include "framework/original_line_numbers.h"
#include "setup/defaultini.h"

namespace {

const std::string kRule(59, '-');

// A section header written a second time in the copy: its name and the lines (of the copy, from
// 1) of both headers; an empty name when every header stands once. A header is a line whose first
// word is bracketed, as the readers find their sections; the readers take the first one, so the
// second (often the user's later edit) would be passed over without a word.
struct RepeatedSection {
  std::string name;
  std::size_t first_line = 0, second_line = 0;
};
RepeatedSection FindRepeatedSection(const std::string& copy) {
  std::map<std::string, std::size_t> first_line;
  std::size_t line_number = 0;
  for (std::size_t at = 0; at < copy.size();) {
    std::size_t end = copy.find('\n', at);
    if (end == std::string::npos) end = copy.size();
    ++line_number;
    const std::size_t begin = copy.find_first_not_of(" \t\r", at);
    if (begin < end && copy[begin] == '[') {
      std::size_t word_end = copy.find_first_of(" \t\r", begin);
      if (word_end > end) word_end = end;
      const std::string word = copy.substr(begin, word_end - begin);
      if (word.size() > 2 && word.back() == ']') {
        const auto [known, added] = first_line.emplace(word, line_number);
        if (!added) return {word, known->second, line_number};
      }
    }
    at = end + 1;
  }
  return {};
}

// Reads the next whole line, with its line end when it has one. False at the end of the file.
// A line longer than max_chars stops reading there (too_long set): it is refused, not cut.
bool ReadWholeLine(std::FILE* file, std::string& line, std::size_t max_chars, bool& too_long) {
  line.clear();
  too_long = false;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
    if (line.size() > max_chars) {
      too_long = true;
      break;
    }
  }
  return !line.empty();
}

// The first four whitespace-separated tokens of a definition line; missing ones stay empty.
void DefinitionTokens(const std::string& line, std::string tokens[4]) {
  std::istringstream in(line);
  for (int i = 0; i < 4; ++i) {
    if (!(in >> tokens[i])) tokens[i].clear();
  }
}

// True when the value reads as one complete number, or names infinity or not-a-number: such
// values may well be equal in several symbols.
bool NumericValue(const std::string& value) {
  for (const char* word : {"inf", "nan", "INF", "NAN", "Inf", "Nan"}) {
    if (value.find(word) != std::string::npos) return true;
  }
  char* end = nullptr;
  std::strtod(value.c_str(), &end);
  return *end == '\0';
}

}  // namespace

void defaultini::SymbolError(const std::string& what, int line_number, const std::string& text) {
  *logger << ("FATAL: \n" + kRule + "\npossible error in control file!\n" + what + " at line " +
              std::to_string(line_number) + ":\n" + text + "\n\n" + kRule + "\n")
          << "[end-entry]";
  throw 17;
}

std::string& defaultini::SubstituteSymbols(std::string& text, int line_number, const std::vector<Symbol>& symbols,
                                           std::size_t count, TextKind kind) {
  // Comment: the "#" and everything after it go. A line ends at the cut; a line that begins
  // with "#" (position 1, behind the added blank) leaves nothing to write.
  const std::size_t hash = text.find('#');
  if (hash != std::string::npos && hash > 0) {
    if (kind == TextKind::Value) {
      text.erase(hash);
    } else if (hash == 1) {
      text = "\n";
    } else {
      text.erase(hash);
      text.push_back('\n');
    }
  }
  if (text.find("$set") != std::string::npos) return text;

  int replacements = 0;
  // The text before the first '$' holds none, and a value is put where its name stood: so the
  // search goes on from there (a value may begin with a symbol), not from the start of the line.
  for (std::size_t dollar = 0; (dollar = text.find('$', dollar)) != std::string::npos;) {
    // The name runs up to a blank, a ";" or a "//" join, whichever comes first.
    std::size_t end = dollar;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ';' &&
           text.compare(end, 2, "//") != 0) {
      ++end;
    }
    const std::string token = text.substr(dollar, end - dollar);

    const Symbol* match = nullptr;
    for (std::size_t i = 0; i < count && i < symbols.size(); ++i) {
      if (symbols[i].name == token) {
        match = &symbols[i];
        break;
      }
    }
    if (!match) SymbolError("undefined symbol", line_number, text);
    if (++replacements > kMaxSymbolReplacements) {
      // A value that holds its own name, directly or through other symbols, never ends.
      SymbolError("symbol " + match->name + " refers to itself (endless replacement)", line_number,
                  text.substr(0, 1200));
    }
    // Symbols that name each other many times grow a line by powers: it is bounded as it grows.
    if (text.size() - match->name.size() + match->value.size() > kMaxExpandedLine) {
      SymbolError(
          "symbol " + match->name + " expands the line beyond " + std::to_string(kMaxExpandedLine) + " characters",
          line_number, text.substr(0, 1200));
    }
    const std::size_t at = text.find(match->name, dollar);
    text.replace(at, match->name.size(), match->value);
  }

  for (std::size_t join; (join = text.find("//")) != std::string::npos;) text.erase(join, 2);
  return text;
}

void defaultini::PreprocessControlFile(const std::string& control_file_path, std::string& expanded_path) {
  ExpandControlFile(control_file_path, expanded_path);
  WriteExpandedControlFile();
}

void defaultini::WriteExpandedControlFile() {
  if (!expanded_held_) return;
  expanded_held_ = false;
  const std::string temporary = expanded_path_ + "." + std::to_string(static_cast<long>(::getpid())) + ".writing";
  std::string reason;
  FilePtr out(OutputFile::OpenDirect(temporary, "w", reason));
  if (!out) {
    *logger << "FATAL: error opening " << expanded_path_ << " (as " << temporary << "): " << reason << "[end-entry]";
    throw 28;
  }
  if (!expanded_text_.empty()) std::fwrite(expanded_text_.data(), 1, expanded_text_.size(), out.get());
  // A failed write shows here, so a half-written copy is never taken for a good one.
  const bool write_failed = std::ferror(out.get()) != 0;
  const bool close_failed = std::fclose(out.release()) != 0;
  if (close_failed || write_failed || std::rename(temporary.c_str(), expanded_path_.c_str()) != 0) {
    std::remove(temporary.c_str());
    *logger << "FATAL: error closing " << expanded_path_ << "[end-entry]";
    throw 11;
  }
  expanded_text_.clear();
  expanded_text_.shrink_to_fit();
}

void defaultini::ExpandControlFile(const std::string& control_file_path, std::string& expanded_path) {
  *logger << "compiling symbols in control file " << control_file_path << "[end-entry]";
  expanded_path = control_file_path + ".$$$";

  // A folder opens for reading on Linux and only its first read fails: name the mistake itself.
  std::error_code folder_error;
  if (std::filesystem::is_directory(control_file_path, folder_error)) {
    *logger << "FATAL: error opening " << control_file_path
            << ": it is a folder, not a control file (name the control file in it, e.g. "
            << (std::filesystem::path(control_file_path) / "control.ini").string() << ")" << "[end-entry]";
    throw 28;
  }
  FilePtr in(std::fopen(control_file_path.c_str(), "r"));
  if (!in) {
    *logger << "FATAL: error opening " << control_file_path << OpenFailureReason(control_file_path, errno)
            << "[end-entry]";
    throw 28;
  }

  // Pass 1: collect the symbols in order of definition.
  std::vector<Symbol> symbols;
  std::string piece;
  int line_number = 0;
  bool too_long = false;
  std::size_t symbol_bytes = 0;  // characters of all symbol values
  auto refuse_long_line = [&]() {
    SymbolError("line longer than " + std::to_string(kMaxControlLine) +
                    " characters (the longest line a control file may hold)",
                line_number, piece.substr(0, 1200) + "...");
  };
  while (ReadWholeLine(in.get(), piece, kMaxControlLine, too_long)) {
    ++line_number;
    if (too_long) refuse_long_line();
    if (piece[0] == '#') continue;
    if (piece.find("$set") == std::string::npos) continue;

    std::string tokens[4];
    DefinitionTokens(piece, tokens);
    // The new symbol takes part in expanding its own value, so the value is expanded in a copy.
    symbols.push_back(Symbol{tokens[1], tokens[3]});
    const std::size_t k = symbols.size();
    std::string expanded = tokens[3];
    symbols[k - 1].value = SubstituteSymbols(expanded, line_number, symbols, k, TextKind::Value);

    const std::string& value = symbols[k - 1].value;
    symbol_bytes += value.size();
    if (symbol_bytes > kMaxSymbolBytes) {
      SymbolError("the values of the symbols up to " + symbols[k - 1].name + " hold more than " +
                      std::to_string(kMaxSymbolBytes) + " characters",
                  line_number, piece.substr(0, 1200));
    }
    if (k == 1 || NumericValue(value)) continue;
    for (std::size_t i = 0; i + 1 < k; ++i) {
      if (symbols[i].value != value) continue;
      *logger << ("WARNING: \n------------------------ WARNING --------------------------"
                  "\npossible error in control file!\ncontent of symbol " +
                  symbols[i].name + " is the same as symbol " + symbols[k - 1].name +
                  ", \n (which is: " + symbols[i].value + ").\nthis may lead to collusions!\n" + kRule + "\n")
              << "[end-entry]";
    }
  }

  // Pass 2: write the copy.
  if (std::fseek(in.get(), 0, SEEK_SET) != 0) {
    *logger << "FATAL: error rewinding " << control_file_path << "[end-entry]";
    throw 28;
  }
  std::clearerr(in.get());
  expanded_text_.clear();
  expanded_held_ = false;
  line_number = 0;
  // The user's line of every line of the copy, for messages about values read from the copy.
  std::vector<long> original_lines;
  bool copy_line_start = true;
  std::size_t copy_bytes = 0;
  while (ReadWholeLine(in.get(), piece, kMaxControlLine, too_long)) {
    ++line_number;
    if (too_long) refuse_long_line();
    const long original_line = line_number;

    std::string line = " " + piece;
    SubstituteSymbols(line, line_number, symbols, symbols.size());
    if (line.size() > 1 && line[1] == '$') continue;  // a definition
    copy_bytes += line.size() - 1;
    if (copy_bytes > kMaxExpandedCopy) {
      SymbolError(
          "the expanded copy " + expanded_path + " grows beyond " + std::to_string(kMaxExpandedCopy) + " characters",
          line_number, line.substr(0, 1200));
    }
    if (line.size() > 1) expanded_text_.append(line, 1, std::string::npos);
    for (std::size_t k = 1; k < line.size(); ++k) {
      if (copy_line_start) original_lines.push_back(original_line);
      copy_line_start = line[k] == '\n';
    }
  }
  const RepeatedSection repeated = FindRepeatedSection(expanded_text_);
  if (!repeated.name.empty()) {
    const auto user_line = [&](std::size_t copy_line) {
      return copy_line <= original_lines.size() ? original_lines[copy_line - 1] : static_cast<long>(copy_line);
    };
    *logger << "FATAL: error in control file, the section " << repeated.name << " is written twice, at line "
            << user_line(repeated.first_line) << " and at line " << user_line(repeated.second_line) << " of "
            << control_file_path << ": only the first would be read; merge them into one" << "[end-entry]";
    throw 17;
  }
  OriginalLineNumbers::Register(expanded_path, std::move(original_lines));

  if (std::fclose(in.release()) != 0) {
    *logger << "FATAL: error closing " << control_file_path << "[end-entry]";
    throw 11;
  }
  expanded_path_ = expanded_path;
  expanded_held_ = true;
}
