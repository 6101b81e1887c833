#pragma once

#include <cstddef>
#include <string>

// Reading position in the joined text of one routing description. Keywords are found as plain,
// case-sensitive substrings anywhere in the text; values stand after "=" signs with free labels
// and punctuation between them.
class DescriptionStream {
 public:
  explicit DescriptionStream(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const { return text_; }
  std::size_t Position() const { return pos_; }
  void Rewind() { pos_ = 0; }

  // Moves behind the next occurrence of keyword; false (position unchanged) when there is none.
  bool Skip(const std::string& keyword);
  // Integer at the position, after blanks; false (position unchanged) when none stands there.
  bool ReadInt(int& value);
  // Number at the position, after blanks; false when none stands there or it is not finite.
  bool ReadNumber(double& value);
  // Word (up to the next blank) at the position, after blanks; false at the end of the text.
  bool ReadWord(std::string& word);
  // The first number after the next "=": false when no "=" follows or no number stands behind it.
  bool NextValue(double& value);
  // The word after the next "=".
  bool NextWord(std::string& word);

 private:
  std::string text_;
  std::size_t pos_ = 0;
};
