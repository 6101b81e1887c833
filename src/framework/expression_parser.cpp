#include "framework/expression_parser.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

constexpr int kSyntax = 1;
constexpr int kParenthesis = 3;
constexpr int kEmpty = 4;
constexpr int kUnexpectedPart = 5;
constexpr int kUnexpectedEnd = 6;
constexpr int kValueExpected = 7;
constexpr int kUnknownOperator = 101;
constexpr int kUnknownFunction = 102;
constexpr int kUnknownVariable = 103;
constexpr int kOperatorCode = 104;
// The remainder of the integers has no value: a divisor of 0, or -2147483648 % -1 (whose quotient
// leaves the integer range; -2147483648 also stands for a value that is no 32-bit integer).
constexpr int kRemainderByZero = 105;
constexpr int kRemainderOverflow = 106;
constexpr int kTooLong = 200;
constexpr int kDefineFailed = 300;
constexpr int kIntegerExpected = 400;
// A result that is infinite or not a number: no caller can use it as a quantity.
constexpr int kNotFinite = ExpressionParser::kNotFiniteCode;

}  // namespace

// ---- Variables.

bool ParserVariables::Set(const std::string& name, double value) {
  const int i = IndexOf(name);
  if (i >= 0) {
    records_[static_cast<std::size_t>(i)].name = name;
    records_[static_cast<std::size_t>(i)].value = value;
  } else {
    records_.push_back(Record{name, value});
  }
  return true;
}

bool ParserVariables::Get(const std::string& name, double& value) const {
  const int i = IndexOf(name);
  if (i < 0) return false;
  value = records_[static_cast<std::size_t>(i)].value;
  return true;
}

bool ParserVariables::Delete(const std::string& name) {
  const int i = IndexOf(name);
  if (i < 0) return false;
  records_[static_cast<std::size_t>(i)] = records_.back();
  records_.pop_back();
  return true;
}

bool ParserVariables::ValueAt(int i, double& value) const {
  if (i < 0 || static_cast<std::size_t>(i) >= records_.size()) return false;
  value = records_[static_cast<std::size_t>(i)].value;
  return true;
}

int ParserVariables::IndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (SameName(records_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// ---- Errors and helpers.

ExpressionParser::Error::Error(int error_code, int error_column, const std::string& part)
    : column(error_column), code(error_code), message(ErrorText(error_code) + part) {}

std::string ExpressionParser::ErrorText(int code) {
  switch (code) {
    case 1:
      return "Syntax error in part: ";
    case 2:
      return "Syntax error";
    case 3:
      return "Parentesis ) missing";
    case 4:
      return "Empty expression";
    case 5:
      return "Unexpected part: ";
    case 6:
      return "Unexpected end of expression";
    case 7:
      return "Value expected";
    case 101:
      return "Unknown operator ";
    case 102:
      return "Unknown function ";
    case 103:
      return "Unknown variable ";
    case kRemainderByZero:
      return "Remainder of a division by zero";
    case kRemainderOverflow:
      return "Remainder outside the integer range";
    case 200:
      return "Too long expression, maximum number of characters exceeded";
    case 300:
      return "Defining variable failed";
    case 400:
      return "Integer value expected in function ";
    case kNotFinite:
      return "Result is no finite number: ";
    default:
      return "Unknown error";
  }
}

bool ExpressionParser::IsOperatorChar(char c) { return c != '\0' && std::strchr("&|<>=+/*%^!", c) != nullptr; }
bool ExpressionParser::IsDelimiterChar(char c) { return c != '\0' && std::strchr("&|<>=+-/*%^!()", c) != nullptr; }
bool ExpressionParser::IsNameChar(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ExpressionParser::IsNumberChar(char c) { return IsDigit(c) || c == '.'; }

int ExpressionParser::OperatorCode(const std::string& op) {
  static const char* const kOperators[] = {
      "&", "|", "<<", ">>", "=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "%", "||", "^", "!"};
  for (int i = 0; i < 18; ++i) {
    if (op == kOperators[i]) return i;
  }
  return -1;
}

std::string ExpressionParser::ToUpper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

int ExpressionParser::ToInt32(double value) {
  const double t = std::trunc(value);
  if (!(t >= static_cast<double>(INT_MIN) && t <= static_cast<double>(INT_MAX))) return INT_MIN;
  return static_cast<int>(t);
}

double ExpressionParser::Factorial(double n, int column) {
  if (!(n == std::trunc(n))) throw Error(kIntegerExpected, column, "factorial");
  if (n < 0) return n;
  double result = 1;
  // Beyond 170 the product is infinite: stop there instead of counting up to a huge (or infinite) n.
  for (double i = 2; i <= n && !std::isinf(result); i += 1) result *= i;
  return result;
}

double ExpressionParser::ApplyOperator(int code, double left, double right, int column) {
  const auto as_int = [](double v) { return static_cast<std::uint32_t>(ToInt32(v)); };
  switch (code) {
    case 0:
      return ToInt32(left) & ToInt32(right);
    case 1:
      return ToInt32(left) | ToInt32(right);
    case 2:
      return static_cast<std::int32_t>(as_int(left) << (as_int(right) & 31u));
    case 3:
      return ToInt32(left) >> (as_int(right) & 31u);
    case 4:
      return left == right ? 1 : 0;
    case 5:
      return left != right ? 1 : 0;
    case 6:
      return left < right ? 1 : 0;
    case 7:
      return left > right ? 1 : 0;
    case 8:
      return left <= right ? 1 : 0;
    case 9:
      return left >= right ? 1 : 0;
    case 10:
      return left + right;
    case 11:
      return left - right;
    case 12:
      return left * right;
    case 13:
      return left / right;
    case 14: {
      const int a = ToInt32(left);
      const int b = ToInt32(right);
      if (b == 0) throw Error(kRemainderByZero, column);
      if (a == INT_MIN && b == -1) throw Error(kRemainderOverflow, column);
      return a % b;
    }
    case 15:
      return ToInt32(left) ^ ToInt32(right);
    case 16:
      return std::pow(left, right);
    case 17:
      return Factorial(left, column);
    default:
      throw Error(kOperatorCode, column);
  }
}

// ---- Evaluation.

void ExpressionParser::Init(ParserVariables* variables) {
  if (variables) {
    variables_ = variables;
  } else {
    if (!own_variables_) own_variables_ = std::make_unique<ParserVariables>();
    variables_ = own_variables_.get();
  }
  expression_.clear();
  token_.clear();
  position_ = token_start_ = 0;
  kind_ = kNone;
}

const std::string& ExpressionParser::Evaluate(const std::string& expression) {
  try {
    if (expression.size() > kMaxExpressionLength) throw Error(kTooLong, -1);
    expression_ = expression;
    position_ = 0;
    answer_ = 0;
    assigned_.clear();
    error_code_ = 0;
    NextToken();
    if (kind_ == kDelimiter && token_.empty()) throw Error(kEmpty, TokenColumn());
    const double value = ParseAssignment();
    if (kind_ != kDelimiter) throw Error(kUnexpectedPart, TokenColumn(), token_);
    if (!token_.empty()) throw Error(kUnknownOperator, TokenColumn(), token_);
    variables_->Set("Ans", value);
    char text[64];
    std::snprintf(text, sizeof text, "Ans = %g", value);
    result_ = text;
  } catch (const Error& e) {
    error_code_ = e.code;
    assigned_.clear();
    result_ = "Error: " + e.message + " (col " + std::to_string(e.column) + ")";
  }
  return result_;
}

void ExpressionParser::NextToken() {
  const std::size_t n = expression_.size();
  while (position_ < n && IsBlank(expression_[position_])) ++position_;
  token_start_ = position_;
  token_.clear();
  if (position_ >= n) {
    kind_ = kDelimiter;
    return;
  }
  const char c = expression_[position_];
  if (c == '(' || c == ')' || c == '-') {
    kind_ = kDelimiter;
    token_.assign(1, c);
    ++position_;
    return;
  }
  if (IsOperatorChar(c)) {
    kind_ = kDelimiter;
    while (position_ < n && IsOperatorChar(expression_[position_])) token_ += expression_[position_++];
    return;
  }
  if (IsNumberChar(c)) {
    kind_ = kNumber;
    while (position_ < n && IsNumberChar(expression_[position_])) token_ += expression_[position_++];
    if (position_ < n && (expression_[position_] == 'E' || expression_[position_] == 'e')) {
      token_ += expression_[position_++];
      if (position_ < n && (expression_[position_] == '+' || expression_[position_] == '-')) {
        token_ += expression_[position_++];
      }
      while (position_ < n && IsDigit(expression_[position_])) token_ += expression_[position_++];
    }
    return;
  }
  if (IsNameChar(c)) {
    while (position_ < n && (IsNameChar(expression_[position_]) || IsDigit(expression_[position_]))) {
      token_ += expression_[position_++];
    }
    std::size_t next = position_;
    while (next < n && IsBlank(expression_[next])) ++next;
    kind_ = next < n && expression_[next] == '(' ? kFunction : kVariable;
    return;
  }
  kind_ = kUnknown;
  token_ = expression_.substr(position_);
  position_ = n;
  throw Error(kSyntax, TokenColumn(), token_);
}

double ExpressionParser::ParseAssignment() {
  if (kind_ == kVariable) {
    const std::string name = token_;
    const std::size_t position = position_;
    const std::size_t start = token_start_;
    NextToken();
    if (TokenIs("=")) {
      NextToken();
      const int column = TokenColumn();
      const double value = RefuseNonFinite(ParseBitwise(), column);
      if (!variables_->Set(name, value)) throw Error(kDefineFailed, TokenColumn());
      assigned_ = name;
      answer_ = value;
      return value;
    }
    position_ = position;
    token_start_ = start;
    token_ = name;
    kind_ = kVariable;
  }
  const int column = TokenColumn();
  answer_ = RefuseNonFinite(ParseBitwise(), column);
  return answer_;
}

double ExpressionParser::RefuseNonFinite(double value, int column) {
  if (std::isfinite(value)) return value;
  // The sign of a nan depends on the operation that made it: named alike on every platform.
  throw Error(kNotFinite, column, std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"));
}

double ExpressionParser::ParseBitwise() {
  double value = ParseComparison();
  for (int op = OperatorCode(token_); kind_ == kDelimiter && op >= 0 && op <= 3; op = OperatorCode(token_)) {
    const int column = TokenColumn();
    NextToken();
    value = ApplyOperator(op, value, ParseComparison(), column);
  }
  return value;
}

double ExpressionParser::ParseComparison() {
  double value = ParseSum();
  for (int op = OperatorCode(token_); kind_ == kDelimiter && op >= 4 && op <= 9; op = OperatorCode(token_)) {
    const int column = TokenColumn();
    NextToken();
    value = ApplyOperator(op, value, ParseSum(), column);
  }
  return value;
}

double ExpressionParser::ParseSum() {
  double value = ParseProduct();
  for (int op = OperatorCode(token_); kind_ == kDelimiter && (op == 10 || op == 11); op = OperatorCode(token_)) {
    const int column = TokenColumn();
    NextToken();
    value = ApplyOperator(op, value, ParseProduct(), column);
  }
  return value;
}

double ExpressionParser::ParseProduct() {
  double value = ParsePower();
  for (int op = OperatorCode(token_); kind_ == kDelimiter && op >= 12 && op <= 15; op = OperatorCode(token_)) {
    const int column = TokenColumn();
    NextToken();
    value = ApplyOperator(op, value, ParsePower(), column);
  }
  return value;
}

double ExpressionParser::ParsePower() {
  double value = ParseFactorial();
  while (TokenIs("^")) {
    NextToken();
    value = std::pow(value, ParseFactorial());
  }
  return value;
}

double ExpressionParser::ParseFactorial() {
  double value = ParseNegation();
  while (TokenIs("!")) {
    value = Factorial(value, -1);
    NextToken();
  }
  return value;
}

double ExpressionParser::ParseNegation() {
  if (!TokenIs("-")) return ParseValue();
  NextToken();
  return kind_ == kFunction ? -ParseFunctionCall() : -ParseValue();
}

double ExpressionParser::ParseValue() {
  switch (kind_) {
    case kDelimiter:
      if (TokenIs("(")) {
        NextToken();
        const double value = ParseBitwise();
        if (!TokenIs(")")) throw Error(kParenthesis, TokenColumn());
        NextToken();
        return value;
      }
      if (token_.empty()) throw Error(kUnexpectedEnd, TokenColumn());
      throw Error(kValueExpected, TokenColumn());
    case kNumber: {
      // The longest start of the token that reads as a number ("1.2.3" is 1.2, "." is 0).
      const double value = std::strtod(token_.c_str(), nullptr);
      NextToken();
      return value;
    }
    case kVariable: {
      const std::string upper = ToUpper(token_);
      double value = 0;
      if (upper == "EULER") {
        value = 2.718281828459045;
      } else if (upper == "PI") {
        value = 3.141592653589793;
      } else if (!variables_->Get(token_, value)) {
        throw Error(kUnknownVariable, TokenColumn(), token_);
      }
      NextToken();
      return value;
    }
    case kFunction:
      return ParseFunctionCall();
    default:
      throw Error(kValueExpected, TokenColumn());
  }
}

double ExpressionParser::ParseFunctionCall() {
  const std::string name = ToUpper(token_);
  const std::string written = token_;
  NextToken();
  const double x = ParseValue();
  if (name == "ABS") return std::fabs(x);
  if (name == "EXP") return std::exp(x);
  if (name == "SIGN") return Sign(x);
  if (name == "SQRT") return std::sqrt(x);
  if (name == "LOG") return std::log(x);
  if (name == "LOG10") return std::log10(x);
  if (name == "SIN") return std::sin(x);
  if (name == "COS") return std::cos(x);
  if (name == "TAN") return std::tan(x);
  if (name == "ASIN") return std::asin(x);
  if (name == "ACOS") return std::acos(x);
  if (name == "ATAN") return std::atan(x);
  if (name == "FACTORIAL") return Factorial(x, TokenColumn());
  throw Error(kUnknownFunction, TokenColumn(), written);
}
