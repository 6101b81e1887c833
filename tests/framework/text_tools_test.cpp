#include "framework/text_tools.h"

#include <gtest/gtest.h>

#include <csignal>

#include "framework/signal_control.h"

namespace text_tools_test {

namespace {

using Tokens = std::vector<std::string>;

TEST(Tokenize, Table) {
  const struct {
    std::string line, delimiters;
    bool keep_empty_last;
    Tokens tokens;
  } cases[] = {
      {"a;;b", ";", false, {"a", "b"}},  // adjacent delimiters yield no empty token in the middle
      {"a;", ";", true, {"a", ""}},
      {"a;", ";", false, {"a"}},
      {";a;b", ";", true, {"a", "b"}},
      {"  a \t b  ", " \t", false, {"a", "b"}},
      {"  a \t b  ", " \t", true, {"a", "b", ""}},
      {"", ";", false, {}},
      {"", ";", true, {""}},
      {";;;", ";", false, {}},
      {";;", ";", true, {"", ""}},
      {"\"x y\"", " ", false, {"\"x y\""}},
      {"a \"x y\" b", " ", false, {"a", "\"x y\"", "b"}},
      {"\"a\\\" b\" c", " ", false, {"\"a\\\" b\"", "c"}},     // escaped quote inside
      {"\"a\\\\\" b\" c", " ", false, {"\"a\\\\\"", "b\"", "c"}},  // a doubled backslash escapes nothing
      {"x \"open to the end", " ", true, {"x", "\"open to the end"}},
      {"\"q\"tail x", " ", false, {"\"q\"", "tail", "x"}},
      {"a\"b\"c", "\"", false, {"a", "b", "c"}},  // quotes as delimiters are plain delimiters
      {"abc", "", false, {"abc"}},
  };
  for (const auto& c : cases) {
    Tokens tokens;
    EXPECT_EQ(Tokenize(c.line, c.delimiters, tokens, c.keep_empty_last), static_cast<int>(c.tokens.size()))
        << "[" << c.line << "]";
    EXPECT_EQ(tokens, c.tokens) << "[" << c.line << "]";
  }
}

TEST(Tokenize, AppendsToListAndCountsAll) {
  Tokens tokens{"first"};
  EXPECT_EQ(Tokenize("b c", " ", tokens, false), 3);
  EXPECT_EQ(tokens, (Tokens{"first", "b", "c"}));
}

TEST(TextTools, StrposTable) {
  const struct {
    const char *text, *pattern;
    int pos;
  } cases[] = {
      {"abc", "a", 0}, {"abc", "z", 0},  // an absent pattern looks like one at the beginning
      {"abc", "c", 2}, {"abcabc", "bc", 1}, {"key = 5;", "= ", 4}, {"", "x", 0}, {"ab", "abc", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(strpos(c.text, c.pattern), c.pos) << c.text << " / " << c.pattern;
}

TEST(TextTools, SubstrInplaceTable) {
  const struct {
    const char* text;
    int start, length;
    const char* result;
  } cases[] = {
      {"abcdef", 1, 2, "bcd"},     // length + 1 characters
      {"abcdef", 0, 0, "a"},       {"abcdef", 4, 10, "ef"},   {"abcdef", 5, 0, "f"},
      {"abcdef", -1, 2, "abcdef"}, {"abcdef", 2, -1, "abcdef"},  // negative: unchanged
      {"abcdef", 6, 0, ""},        {"abcdef", 100, 3, ""},        // beyond the end: nothing left
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(substr_inplace(text, c.start, c.length), c.result) << c.start << "," << c.length;
    EXPECT_EQ(text, c.result);
  }
}

int g_signals = 0;
void CountSignal(int) { ++g_signals; }

// A reader or writer holds SIGINT back while it works; a Ctrl-C meanwhile reaches the handler once
// it is back (restored by a reader, armed by a writer), also when they are nested, and a handler
// disarmed to SIG_IGN drops it as it would have then.
TEST(SignalControl, ReadersAndWritersHoldCtrlCBackAndHandItOnAfterwards) {
  g_signals = 0;
  RegisterCtrlCHandler(CountSignal);
  ArmCtrlC();
  IgnoreCtrlC();  // a reader at work
  std::raise(SIGINT);
  EXPECT_EQ(g_signals, 0);
  RestoreCtrlC();  // back to what was in force: the Ctrl-C handler, which takes the held Ctrl-C
  EXPECT_EQ(g_signals, 1);
  std::raise(SIGINT);
  EXPECT_EQ(g_signals, 2);
  IgnoreCtrlC();  // a writer
  IgnoreCtrlC();  // with a reader inside
  std::raise(SIGINT);
  RestoreCtrlC();
  ArmCtrlC();
  EXPECT_EQ(g_signals, 3);
  std::raise(SIGINT);
  EXPECT_EQ(g_signals, 4);

  // Before the handler is registered a writer leaves what was in force, not SIGINT ignored.
  RegisterCtrlCHandler(nullptr);
  std::signal(SIGINT, CountSignal);
  IgnoreCtrlC();
  ArmCtrlC();
  std::raise(SIGINT);
  EXPECT_EQ(g_signals, 5);

  std::signal(SIGINT, SIG_IGN);  // disarmed until a menu answers
  IgnoreCtrlC();
  std::raise(SIGINT);
  RestoreCtrlC();
  EXPECT_EQ(g_signals, 5);
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace

}  // namespace text_tools_test
