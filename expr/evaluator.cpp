/*
 * Evaluates one line of arithmetic with named variables by recursive descent. Evaluate lowercases
 * the text into text_ and primes the first token. Statement, Sum, Product, Power, Primary and Call
 * then each consume tokens from NextToken. Variables live in a fixed array of slots, where an
 * empty name marks a free slot, and names starting with '_' read the environment instead. Any
 * level may call Fail, which records only the first error; every level returns as soon as Failed()
 * holds, and Evaluate returns that code.
 */
#include "expr/evaluator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace mv {

namespace {

// arguments is checked against the count parsed in Call; one-argument functions ignore b.
struct Function {
  const char* name;
  int arguments;
  double (*apply)(double a, double b);
};

// Searched in this order.
const Function kFunctions[] = {
    {"sin", 1, [](double a, double) { return std::sin(a); }},
    {"cos", 1, [](double a, double) { return std::cos(a); }},
    {"tan", 1, [](double a, double) { return std::tan(a); }},
    {"asin", 1, [](double a, double) { return std::asin(a); }},
    {"acos", 1, [](double a, double) { return std::acos(a); }},
    {"atan", 1, [](double a, double) { return std::atan(a); }},
    {"sinh", 1, [](double a, double) { return std::sinh(a); }},
    {"cosh", 1, [](double a, double) { return std::cosh(a); }},
    {"tanh", 1, [](double a, double) { return std::tanh(a); }},
    {"exp", 1, [](double a, double) { return std::exp(a); }},
    {"log", 1, [](double a, double) { return std::log(a); }},
    {"log10", 1, [](double a, double) { return std::log10(a); }},
    {"sqrt", 1, [](double a, double) { return std::sqrt(a); }},
    {"floor", 1, [](double a, double) { return std::floor(a); }},
    {"ceil", 1, [](double a, double) { return std::ceil(a); }},
    {"abs", 1, [](double a, double) { return std::fabs(a); }},
    {"hypot", 2, [](double a, double b) { return std::hypot(a, b); }},
    {"deg", 1, [](double a, double) { return a * 57.29577951308232; }},
    {"rad", 1, [](double a, double) { return a * 0.017453292519943295; }},
    {"sgn", 1, [](double a, double) { return a >= 0 ? 1.0 : -1.0; }},
    {"min", 2, [](double a, double b) { return a < b ? a : b; }},
    {"max", 2, [](double a, double b) { return a > b ? a : b; }},
};

struct Constant {
  const char* name;
  double value;
};
const Constant kConstants[] = {{"pi", 3.141592653589793}, {"e", 2.718281828459045}};

// Indexed directly by the code ErrorText receives; entry 0 is the empty text.
const char* const kErrorTexts[] = {
    "",
    "Syntax error",
    "Unbalanced parenthesis",
    "Division by zero",
    "Unknown variable",
    "Maximum variables exceeded",
    "Unrecognised funtion",
    "Wrong number of arguments to funtion",
    "Missing an argument",
    "Empty expression",
};

// Each of these is a one-character token; any character that is not one of these, a digit, a dot,
// a letter or '_' fails as a syntax error.
constexpr const char* kDelimiters = "%()*+,-/=^";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A decimal number at the start of text (after blanks and a sign); 0 when
// there is none. Locale-free: a host may have changed the C locale.
double parse_decimal(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  bool negative = false;
  // The sign is taken here because from_chars does not accept a leading '+'; "-2.5" parses 2.5 and
  // negates it, and "abc" gives 0.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  double v = 0;
  auto r = std::from_chars(text, text + std::strlen(text), v, std::chars_format::general);
  if (r.ec != std::errc()) v = 0;
  return negative ? -v : v;
}

// name cut to the length a variable keeps.
void copy_name(char (&out)[Evaluator::kMaxNameLength + 1], const std::string& name) {
  const std::size_t n = std::min<std::size_t>(name.size(), Evaluator::kMaxNameLength);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

}  // namespace

Evaluator::Evaluator() {
  // Clearing every slot leaves all names empty, meaning free.
  ClearAllValues();
  text_[0] = '\0';
  token_[0] = '\0';
  error_token_[0] = '\0';
}

const char* Evaluator::ErrorText(int code) {
  if (code < 0 || code >= static_cast<int>(std::size(kErrorTexts))) return "";
  return kErrorTexts[code];
}

// ---- variables ------------------------------------------------------------

int Evaluator::FindVariable(const char* name) const {
  // An empty name never matches, or it would find a free slot.
  if (!name[0]) return -1;
  for (int i = 0; i < kMaxVariables; ++i)
    if (std::strcmp(variables_[i].name, name) == 0) return i;
  return -1;
}

bool Evaluator::StoreValue(const char* name, double value) {
  if (!name[0]) return false;
  // Freeing first keeps a name in one slot only, so storing can fail only for a new name when
  // every slot is taken.
  FreeValue(name);
  for (Variable& v : variables_) {
    if (!v.name[0]) {
      std::strcpy(v.name, name);
      v.value = value;
      return true;
    }
  }
  return false;
}

bool Evaluator::ReadValue(const char* name, double& value) const {
  // Inside an expression the name here has already been lowercased and cut to kMaxNameLength; a
  // set variable whose text is not a number reads as 0.
  if (name[0] == '_') {
    const char* env = std::getenv(name + 1);
    if (!env) return false;
    value = parse_decimal(env);
    return true;
  }
  // Stored variables come before the constants, so a variable named "pi" shadows the constant.
  if (const int i = FindVariable(name); i >= 0) {
    value = variables_[i].value;
    return true;
  }
  for (const Constant& c : kConstants) {
    if (std::strcmp(c.name, name) == 0) {
      value = c.value;
      return true;
    }
  }
  return false;
}

bool Evaluator::FreeValue(const char* name) {
  const int i = FindVariable(name);
  if (i < 0) return false;
  variables_[i].name[0] = '\0';
  variables_[i].value = 0;
  return true;
}

bool Evaluator::SetValue(const std::string& name, double value) {
  char n[kMaxNameLength + 1];
  copy_name(n, name);
  return StoreValue(n, value);
}

bool Evaluator::GetValue(const std::string& name, double& value) const {
  if (!name.empty() && name[0] == '_') {
    // The environment variable's whole name, not cut to a variable's length.
    const std::string key = name.substr(0, name.find('\0'));
    const char* env = std::getenv(key.c_str() + 1);
    if (!env) return false;
    value = parse_decimal(env);
    return true;
  }
  char n[kMaxNameLength + 1];
  copy_name(n, name);
  return ReadValue(n, value);
}

bool Evaluator::ClearValue(const std::string& name) {
  char n[kMaxNameLength + 1];
  copy_name(n, name);
  return FreeValue(n);
}

void Evaluator::ClearAllValues() {
  for (Variable& v : variables_) {
    v.name[0] = '\0';
    v.value = 0;
  }
}

// ---- scanning ---------------------------------------------------------------

// The first failure wins; every level returns as soon as it sees one.
void Evaluator::Fail(int code, const char* token) {
  if (Failed()) return;
  error_ = code;
  // position_ stands one past the character just read: in "2+#" the scan steps past '#' to 3, so
  // the error names offset 2.
  error_position_ = position_ > 0 ? position_ - 1 : 0;
  const char* t = token ? token : token_;
  // The explicit terminator is needed because strncpy leaves none when the token fills the buffer.
  std::strncpy(error_token_, t, kMaxTokenLength);
  error_token_[kMaxTokenLength] = '\0';
}

void Evaluator::SkipBlanks() {
  while (is_blank(text_[position_])) ++position_;
}

void Evaluator::NextToken() {
  kind_ = TokenKind::kNone;
  token_[0] = '\0';
  SkipBlanks();
  const char c = text_[position_];
  // The end of text must return first, because strchr would also find the zero character in
  // kDelimiters.
  if (c == '\0') return;
  int n = 0;
  if (std::strchr(kDelimiters, c)) {
    kind_ = TokenKind::kDelimiter;
    token_[n++] = c;
    ++position_;
  } else if (is_digit(c) || c == '.') {
    kind_ = TokenKind::kNumber;
    while (is_digit(text_[position_]) || text_[position_] == '.') {
      if (n == kMaxTokenLength) {
        token_[n] = '\0';
        Fail(E_SYNTAX);  // a number no buffer here can hold
        return;
      }
      token_[n++] = text_[position_++];
    }
  } else if (is_letter(c) || c == '_') {
    kind_ = TokenKind::kName;
    while (is_letter(text_[position_]) || is_digit(text_[position_]) || text_[position_] == '_') {
      // Longer names are cut but still skipped, so two long names sharing their first
      // kMaxNameLength characters are one variable.
      if (n < kMaxNameLength) token_[n++] = text_[position_];
      ++position_;
    }
  } else {
    ++position_;  // so the position names the offending character
    const char bad[2] = {c, '\0'};
    Fail(E_SYNTAX, bad);
    return;
  }
  token_[n] = '\0';
  // Skipping the blanks after a token lets Statement and Primary peek at text_[position_] for '='
  // or '(', so "x = 3" and "sin (1)" work.
  SkipBlanks();
}

// ---- evaluation ---------------------------------------------------------------

int Evaluator::Evaluate(const std::string& text, double& value, bool& assigned) {
  value = 0;
  assigned = false;
  error_ = E_OK;
  position_ = 0;
  kind_ = TokenKind::kNone;
  token_[0] = '\0';
  // A text the buffer cannot hold is refused rather than evaluated cut short.
  if (text.size() > static_cast<std::size_t>(kMaxTextLength)) {
    text_[0] = '\0';
    Fail(E_SYNTAX, "");
    return error_;
  }
  // Ends at the first zero character, as the text would in C.
  std::size_t n = 0;
  // Lowercasing makes names, constants and functions case-insensitive: "PI" reads pi.
  for (; n < text.size() && text[n] != '\0'; ++n) text_[n] = to_lower(text[n]);
  text_[n] = '\0';

  NextToken();
  if (Failed()) return error_;
  if (kind_ == TokenKind::kNone) {
    Fail(E_EMPTY);
    return error_;
  }
  const bool a = Statement(value);
  if (Failed()) return error_;
  assigned = a;  // text after a complete expression is not examined
  return E_OK;
}

bool Evaluator::Statement(double& r) {
  // "x=" with nothing after it frees x and yields 0 with assigned set.
  if (kind_ == TokenKind::kName && text_[position_] == '=') {
    char name[kMaxNameLength + 1];
    std::strcpy(name, token_);
    NextToken();  // the equals sign
    NextToken();
    if (Failed()) return true;
    if (kind_ == TokenKind::kNone) {
      r = 0;
      FreeValue(name);
      return true;
    }
    Sum(r);
    if (Failed()) return true;
    // A store fails only when every slot is taken; the error then names the variable.
    if (!StoreValue(name, r)) Fail(E_MAX_VARIABLES, name);
    return true;
  }
  Sum(r);
  return false;
}

// Left to right: "8-3-2" is (8-3)-2 = 3.
void Evaluator::Sum(double& r) {
  Product(r);
  while (!Failed() && (IsDelimiter('+') || IsDelimiter('-'))) {
    const char op = token_[0];
    NextToken();
    if (Failed()) return;
    double t = 0;
    Product(t);
    if (Failed()) return;
    r = op == '+' ? r + t : r - t;
  }
}

// '*', '/' and '%' share one level, left to right: "7%3*2" is 1*2 = 2. A zero divisor fails for
// '/' and '%' only.
void Evaluator::Product(double& r) {
  Power(r);
  while (!Failed() && (IsDelimiter('*') || IsDelimiter('/') || IsDelimiter('%'))) {
    const char op = token_[0];
    NextToken();
    if (Failed()) return;
    double t = 0;
    Power(t);
    if (Failed()) return;
    if (op == '*') {
      r *= t;
    } else if (t == 0) {
      Fail(E_DIV_ZERO);
      return;
    } else {
      r = op == '/' ? r / t : std::fmod(r, t);
    }
  }
}

// The sign applies before the caret: "-2^2" reads 2, negates it to -2, then gives pow(-2, 2) = 4.
// A second sign, as in "--2", reaches Primary as a delimiter and fails.
void Evaluator::Power(double& r) {
  bool negative = false;
  if (IsDelimiter('+') || IsDelimiter('-')) {
    negative = token_[0] == '-';
    NextToken();
    if (Failed()) return;
  }
  Primary(r);
  if (Failed()) return;
  if (negative) r = -r;
  // One caret only: "2^3^2" is 8, the rest not being read.
  if (IsDelimiter('^')) {
    NextToken();
    if (Failed()) return;
    // The exponent takes its own sign, so "2^-3" is 0.125.
    bool negative_exponent = false;
    if (IsDelimiter('+') || IsDelimiter('-')) {
      negative_exponent = token_[0] == '-';
      NextToken();
      if (Failed()) return;
    }
    double t = 0;
    Primary(t);
    if (Failed()) return;
    r = std::pow(r, negative_exponent ? -t : t);
  }
}

void Evaluator::Primary(double& r) {
  if (IsDelimiter('(')) {
    NextToken();
    if (Failed()) return;
    // "()" fails as a missing argument.
    if (IsDelimiter(')')) {
      Fail(E_MISSING_ARGUMENT);
      return;
    }
    Statement(r);  // an assignment inside parentheses is allowed
    if (Failed()) return;
    if (!IsDelimiter(')')) {
      Fail(E_UNBALANCED);
      return;
    }
    NextToken();
    return;
  }
  if (kind_ == TokenKind::kNumber) {
    // Digits and dots: "1.2.3" reads as 1.2, "." as 0.
    auto p = std::from_chars(token_, token_ + std::strlen(token_), r, std::chars_format::fixed);
    if (p.ec != std::errc()) r = 0;
  } else if (kind_ != TokenKind::kName) {
    Fail(E_SYNTAX);
    return;
  } else if (text_[position_] == '(') {
    Call(r);
    return;
  } else if (!ReadValue(token_, r)) {
    Fail(E_UNKNOWN_VARIABLE);
    return;
  }
  NextToken();
}

// The current token names a function and the scan stands at its "(".
void Evaluator::Call(double& r) {
  // The first entry whose name matches wins.
  const Function* f = nullptr;
  for (const Function& g : kFunctions) {
    if (std::strcmp(g.name, token_) == 0) {
      f = &g;
      break;
    }
  }
  if (!f) {
    Fail(E_UNKNOWN_FUNCTION);
    return;
  }
  NextToken();  // the opening parenthesis
  // Three slots, though no function takes more than two, so a third argument is still read and
  // then reported as the wrong count.
  double args[3] = {0, 0, 0};
  int count = 0;
  for (;;) {
    NextToken();
    if (Failed()) return;
    // An empty argument, as in "max(,1)" or "sqrt()", fails here, so a call with no arguments
    // never reaches the count check.
    if (IsDelimiter(')') || IsDelimiter(',')) {
      Fail(E_MISSING_ARGUMENT);
      return;
    }
    Statement(args[count++]);
    if (Failed()) return;
    // Stops at three arguments so args is never overrun.
    if (!IsDelimiter(',') || count == 3) break;
  }
  // The token here stands for the closing parenthesis, unchecked.
  NextToken();
  if (Failed()) return;
  if (count != f->arguments) {
    Fail(E_ARGUMENT_COUNT, f->name);
    return;
  }
  // For one-argument functions the second slot stays 0 and is ignored.
  r = f->apply(args[0], args[1]);
}

}  // namespace mv
