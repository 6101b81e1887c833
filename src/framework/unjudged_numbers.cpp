#include "framework/unjudged_numbers.h"

#include <mutex>

namespace {

struct Note {
  std::string text;
  const std::FILE* file;
  long offset;
};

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
  Notes().push_back(Note{std::string(module) + ": " + std::string(item), file, offset});
}

void UnjudgedNumbers::NoteJudged(const std::FILE* file, long line_start) {
  const std::lock_guard lock(Guard());
  // The number nearest after the line's start; of two at one offset the later, as a file closed
  // and opened again may reuse its address.
  auto& notes = Notes();
  auto judged = notes.end();
  for (auto note = notes.begin(); note != notes.end(); ++note) {
    if (note->file != file || note->offset < line_start) continue;
    if (judged == notes.end() || note->offset <= judged->offset) judged = note;
  }
  if (judged != notes.end()) notes.erase(judged);
}

std::vector<std::string> UnjudgedNumbers::Take() {
  const std::lock_guard lock(Guard());
  std::vector<std::string> texts;
  for (const Note& note : Notes()) texts.push_back(note.text);
  Notes().clear();
  return texts;
}
