#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Named double variables of the expression parser. Names compare without regard to case; a
// record keeps the name as written in its last assignment.
class ParserVariables {
 public:
  // Replaces the value (and the spelling of the name) of a matching record, else appends one.
  bool Set(const std::string& name, double value);
  bool Define(const std::string& name, double value) { return Set(name, value); }
  // Writes the value of a matching record into value; false (value untouched) when there is none.
  bool Get(const std::string& name, double& value) const;
  bool Exists(const std::string& name) const { return IndexOf(name) >= 0; }
  // Removes a record; the last record takes its place.
  bool Delete(const std::string& name);
  // Value of record i (0-based); false when i is out of range.
  bool ValueAt(int i, double& value) const;
  // Index of the record of name, -1 when absent.
  int IndexOf(const std::string& name) const;
  std::size_t Count() const { return records_.size(); }
  // Removes every record (the storage is kept for the next cell).
  void Clear() { records_.clear(); }

 private:
  struct Record {
    std::string name;
    double value = 0;
  };
  std::vector<Record> records_;
};

// One-line arithmetic and logical expressions over ParserVariables, evaluated while they are
// parsed (recursive descent, no tree). Evaluate never throws its own failures: it returns
// "Ans = <value>" or "Error: <message> (col <column>)". One parser belongs to one thread.
// Every result is a finite number: an expression whose value (or the value assigned) is
// infinite or not a number is an error (code 500, naming the value and the column where that
// value begins), and the variable keeps what it held; inside an expression inf and nan may
// still arise and vanish (1/(1/0) is 0).
//
// Levels from the loosest binding: assignment (only at the start), bitwise & | << >>,
// comparison = <> < > <= >=, sum + -, product * / % ||(xor), power ^ (left-associative),
// postfix factorial !, one unary minus, value (number, variable, function call, parentheses).
class ExpressionParser {
 public:
  static constexpr std::size_t kMaxExpressionLength = 255;  // characters

  // The parser's failure: code, 1-based column of the token where it was found (-1 where none
  // applies) and message.
  struct Error {
    Error(int code, int column, const std::string& part = "");
    int column;
    int code;
    std::string message;
  };

  enum TokenKind { kNone = -1, kDelimiter = 0, kNumber = 1, kVariable = 2, kFunction = 3, kUnknown = 4 };

  ExpressionParser() { Init(nullptr); }
  // Binds variables (the parser keeps a list of its own when null) and forgets the last expression.
  void Init(ParserVariables* variables);
  // Evaluates expression and returns the result text (also kept in ResultText()).
  const std::string& Evaluate(const std::string& expression);

  const std::string& ResultText() const { return result_; }
  // The variable the last evaluation assigned, as written (empty: none, or the evaluation failed).
  const std::string& AssignedName() const { return assigned_; }
  // The code of the last evaluation's failure (0: it gave a result; 500: the result was no finite number).
  int ErrorCode() const { return error_code_; }
  static constexpr int kNotFiniteCode = 500;
  double Answer() const { return answer_; }
  ParserVariables& Variables() { return *variables_; }

  // Character classes and operator codes ("&" 0 ... "!" 17, -1 for anything else).
  static bool IsMinus(char c) { return c == '-'; }
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  static bool IsOperatorChar(char c);
  static bool IsDelimiterChar(char c);
  static bool IsNameChar(char c);
  static bool IsNumberChar(char c);
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int OperatorCode(const std::string& op);
  // Applies operator code 0..17 (Error 104 for any other code); column goes into its errors.
  static double ApplyOperator(int code, double left, double right, int column = -1);
  // Message text of an error code.
  static std::string ErrorText(int code);
  // Truncation toward zero to a 32-bit integer; out of range or not a number: -2147483648.
  static int ToInt32(double value);
  // n! for an integer n >= 2, 1 for 0 and 1, n itself below 0; Error 400 at column for a non-integer.
  static double Factorial(double n, int column);
  static double Sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }
  static std::string ToUpper(const std::string& text);

  // 1-based column of the current token.
  int TokenColumn() const { return static_cast<int>(token_start_) + 1; }

 private:
  void NextToken();
  double ParseAssignment();
  double ParseBitwise();
  double ParseComparison();
  double ParseSum();
  double ParseProduct();
  double ParsePower();
  double ParseFactorial();
  double ParseNegation();
  double ParseValue();
  double ParseFunctionCall();
  bool TokenIs(const char* text) const { return kind_ == kDelimiter && token_ == text; }
  // value when finite, else Error 500 at column.
  static double RefuseNonFinite(double value, int column);

  std::string expression_;
  std::size_t position_ = 0;
  std::size_t token_start_ = 0;
  std::string token_;  // any length
  int kind_ = kNone;
  double answer_ = 0;
  std::string result_;
  std::string assigned_;
  int error_code_ = 0;
  ParserVariables* variables_ = nullptr;
  std::unique_ptr<ParserVariables> own_variables_;
};
