// Evaluator: the small arithmetic language of the formula wave shaper. One
// line of text with numbers, variables, the constants pi and e, environment
// values ("_name"), 22 functions and + - * / % ^, failures as numbered codes.
//
// Each object keeps its own variables and scan state, so two threads may
// evaluate at once with an object each. An evaluation allocates nothing: the
// text, tokens and variables live in fixed buffers inside the object.
#pragma once

#include <string>

namespace mv {

class Evaluator {
 public:
  // Error codes answered by Evaluate (texts from ErrorText).
  enum Error : int {
    E_OK = 0,
    E_SYNTAX = 1,
    E_UNBALANCED = 2,
    E_DIV_ZERO = 3,
    E_UNKNOWN_VARIABLE = 4,
    E_MAX_VARIABLES = 5,
    E_UNKNOWN_FUNCTION = 6,
    E_ARGUMENT_COUNT = 7,
    E_MISSING_ARGUMENT = 8,
    E_EMPTY = 9,
  };

  static constexpr int kMaxVariables = 50;
  static constexpr int kMaxNameLength = 15;    // longer names keep their first 15 characters
  static constexpr int kMaxTextLength = 299;   // a longer text is refused with E_SYNTAX
  static constexpr int kMaxTokenLength = 31;   // a longer number is refused with E_SYNTAX

  Evaluator();  // a fresh evaluator: no variables

  // Evaluates one expression (matched without regard to case) and answers
  // the error code. value starts at 0 and holds the result on success (on a
  // failure, what had been computed by then); assigned is true for an
  // assignment ("y = 4"; "y =" deletes y). A result that is NaN or infinite
  // (sqrt(-1), log(0), 10^400) is answered as computed, with code 0: callers
  // that need finite numbers check for themselves.
  int Evaluate(const std::string& text, double& value, bool& assigned);

  // Stores a variable (name cut to 15 characters), replacing one of the same
  // name; false when all 50 places are taken or the name is empty.
  bool SetValue(const std::string& name, double value);
  // "_name" reads the environment variable name as a decimal number (false
  // when it is not set); otherwise the variables, then the constants.
  bool GetValue(const std::string& name, double& value) const;
  bool ClearValue(const std::string& name);  // false when there is no such variable
  void ClearAllValues();

  static const char* ErrorText(int code);  // "" for 0 and for an unknown code
  int ErrorPosition() const { return error_position_; }  // of the last failure
  const char* ErrorToken() const { return error_token_; }  // of the last failure

 private:
  enum class TokenKind { kNone, kName, kDelimiter, kNumber };

  struct Variable {
    char name[kMaxNameLength + 1];  // empty: a free place
    double value;
  };

  int FindVariable(const char* name) const;
  bool StoreValue(const char* name, double value);
  bool ReadValue(const char* name, double& value) const;
  bool FreeValue(const char* name);

  void Fail(int code, const char* token = nullptr);
  bool Failed() const { return error_ != E_OK; }
  bool IsDelimiter(char c) const { return kind_ == TokenKind::kDelimiter && token_[0] == c; }
  void SkipBlanks();
  void NextToken();
  bool Statement(double& r);
  void Sum(double& r);
  void Product(double& r);
  void Power(double& r);
  void Primary(double& r);
  void Call(double& r);

  Variable variables_[kMaxVariables];
  char text_[kMaxTextLength + 1];
  int position_ = 0;
  char token_[kMaxTokenLength + 1];
  TokenKind kind_ = TokenKind::kNone;
  int error_ = E_OK;
  int error_position_ = 0;
  char error_token_[kMaxTokenLength + 1];
};

}  // namespace mv
