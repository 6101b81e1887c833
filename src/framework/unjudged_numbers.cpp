#include "framework/unjudged_numbers.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

struct Note {
  std::string text;
  const std::FILE* file;
  long offset;
  // A table's field: table, entry and field, '\n' between them (empty for a control-file number).
  std::string field_key;
};

std::string FieldKey(std::string_view table, std::string_view entry, std::string_view field) {
  return std::string(table) + "\n" + std::string(entry) + "\n" + std::string(field);
}

std::mutex& Guard() {
  static std::mutex guard;
  return guard;
}

std::vector<Note>& Notes() {
  static std::vector<Note> notes;
  return notes;
}

}  // namespace

void UnjudgedNumbers::NoteRead(std::string_view item, std::string_view module, const std::FILE* file, long offset) {
  const std::lock_guard lock(Guard());
  if (Notes().size() >= kMostNotes) return;
  Notes().push_back(Note{std::string(module) + ": " + std::string(item), file, offset, {}});
}

void UnjudgedNumbers::NoteField(std::string_view table, std::string_view entry, std::string_view field) {
  const std::lock_guard lock(Guard());
  std::string key = FieldKey(table, entry, field);
  auto& notes = Notes();
  if (notes.size() >= kMostNotes || std::ranges::any_of(notes, [&](const Note& n) { return n.field_key == key; }))
    return;
  notes.push_back(Note{std::string(table) + ", field " + std::string(field), nullptr, -1, std::move(key)});
}

void UnjudgedNumbers::NoteFieldJudged(std::string_view table, std::string_view entry, std::string_view field) {
  const std::lock_guard lock(Guard());
  const std::string key = FieldKey(table, entry, field);
  std::erase_if(Notes(), [&](const Note& n) { return n.field_key == key; });
}

void UnjudgedNumbers::NoteJudged(std::FILE* file, long line_start) {
  const std::lock_guard lock(Guard());
  // The number nearest after the line's start; of two at one offset the later, as a file closed
  // and opened again may reuse its address.
  auto& notes = Notes();
  auto judged = notes.end();
  for (auto note = notes.begin(); note != notes.end(); ++note) {
    if (!note->field_key.empty() || note->file != file || note->offset < line_start) continue;
    if (judged == notes.end() || note->offset <= judged->offset) judged = note;
  }
  if (judged == notes.end()) return;
  // The number judged stands on the line of the first word at or after line_start (a pair's second
  // number too): a note on a later line, past a word read without a note (a reader's fscanf), is
  // another number's, or one of a closed file whose address file has taken.
  const long position = std::ftell(file);
  bool same_line = position >= 0 && std::fseek(file, line_start, SEEK_SET) == 0;
  bool in_words = false;
  for (long at = line_start; same_line && at < judged->offset; ++at) {
    const int c = std::fgetc(file);
    if (c == EOF || (c == '\n' && in_words)) same_line = false;
    in_words = in_words || !(c == ' ' || c == '\t' || c == '\r' || c == '\n');
  }
  if (position >= 0) std::fseek(file, position, SEEK_SET);
  if (same_line) notes.erase(judged);
}

std::vector<std::string> UnjudgedNumbers::Take() {
  const std::lock_guard lock(Guard());
  std::vector<std::string> texts;
  for (const Note& note : Notes()) texts.push_back(note.text);
  Notes().clear();
  return texts;
}
