// The formula language of the wave shaper: results and error codes of one
// evaluator, its variables and the environment, and one evaluator per thread.
#include "expr/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace mv {
namespace {

constexpr double kPi = 3.141592653589793;

void set_environment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

// text, then the error code, then (on success) the value.
struct Case {
  const char* text;
  int error;
  double value;
};

TEST(Evaluator, ExpressionsGiveTheirValueOrError) {
  const std::string long_sum = [] {
    std::string s = "1";
    while (s.size() < 299) s += "+1";
    return s;
  }();
  ASSERT_EQ(long_sum.size(), 299u);
  const std::string too_long = long_sum + "+";
  const std::string digits31(31, '1');
  const std::string digits32(32, '1');
  const Case cases[] = {
      {"5 * sin(x/PI)", 0, 5 * std::sin(2.5 / kPi)},  // the default curve
      {"2^3^2", 0, 8},                                // one caret per power; the rest is not read
      {"-2^2", 0, 4},                                 // the sign belongs to the base
      {"2*-3", 0, -6},
      {"2^-1", 0, 0.5},
      {"10 - 2 - 3", 0, 5},
      {"1 + 2 * 3", 0, 7},
      {"(1+2)*3", 0, 9},
      {"-7 % 3", 0, -1},  // sign of the dividend
      {"E", 0, 2.718281828459045},
      {" \t1 2", 0, 1},  // text after a complete expression is not examined
      {"2 )", 0, 2},
      {"1.2.3", 0, 1.2},
      {".5", 0, 0.5},
      {"sin(1", 0, std::sin(1.0)},  // a function's closing parenthesis is not checked
      {"min(2, 1)", 0, 1},
      {"MAX(1, 2)", 0, 2},
      {"hypot(3,4)", 0, 5},
      {"sgn(0) + sgn(-2)*10", 0, -9},
      {"deg(pi)", 0, 180},
      {"rad(180)", 0, kPi},
      {"abs(-2) + log10(1000) + floor(-1.5) + ceil(0.5) + sqrt(16)", 0, 8},
      {"exp(log(3))", 0, std::exp(std::log(3.0))},
      {"7 / 0", 3, 0},
      {"7 % 0", 3, 0},
      {"(1+2", 2, 0},
      {"()", 8, 0},
      {"sin()", 8, 0},
      {"min(1,)", 8, 0},
      {"min(1)", 7, 0},
      {"min(1,2,3,4)", 7, 0},
      {"foo(1)", 6, 0},
      {"nothing", 4, 0},
      {"1e5", 0, 1},  // no exponents: the number 1, then the name e5, not read
      {"", 9, 0},
      {"  \t", 9, 0},
      {"#", 1, 0},
      {"2 # 3", 1, 0},
      {"1 + )", 1, 0},
      {long_sum.c_str(), 0, 150},
      {too_long.c_str(), 1, 0},  // over 299 characters: refused, not cut
      {digits31.c_str(), 0, 1111111111111111111111111111111.0},
      {digits32.c_str(), 1, 0},  // a number over 31 characters
  };
  for (const Case& c : cases) {
    Evaluator e;
    ASSERT_TRUE(e.SetValue("x", 2.5));
    double value = -1;
    bool assigned = true;
    EXPECT_EQ(e.Evaluate(c.text, value, assigned), c.error) << c.text;
    EXPECT_FALSE(assigned) << c.text;
    if (c.error == 0) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

TEST(Evaluator, FailuresSayWhereAndWhat) {
  const char* const texts[] = {"", "Syntax error", "Unbalanced parenthesis", "Division by zero",
                               "Unknown variable", "Maximum variables exceeded", "Unrecognised funtion",
                               "Wrong number of arguments to funtion", "Missing an argument",
                               "Empty expression"};
  for (int code = 0; code < 10; ++code) EXPECT_STREQ(Evaluator::ErrorText(code), texts[code]);
  EXPECT_STREQ(Evaluator::ErrorText(-1), "");
  EXPECT_STREQ(Evaluator::ErrorText(10), "");

  Evaluator e;
  double v;
  bool a;
  EXPECT_EQ(e.Evaluate("1 + Foo(2)", v, a), 6);
  EXPECT_STREQ(e.ErrorToken(), "foo");
  EXPECT_EQ(e.Evaluate("1 + 2 # 3", v, a), 1);
  EXPECT_STREQ(e.ErrorToken(), "#");
  EXPECT_EQ(e.ErrorPosition(), 6);
  EXPECT_EQ(e.Evaluate("1 + 2 / (3 - 3)", v, a), 3);
  EXPECT_EQ(v, 1);  // what had been computed by then

  // A result that is not a finite number is still a result.
  EXPECT_EQ(e.Evaluate("sqrt(-1)", v, a), 0);
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(e.Evaluate("log(0)", v, a), 0);
  EXPECT_TRUE(std::isinf(v));
  EXPECT_EQ(e.Evaluate("10^400", v, a), 0);
  EXPECT_TRUE(std::isinf(v));
}

TEST(Evaluator, VariablesAssignmentsAndEnvironment) {
  Evaluator e;
  double v = 0;
  bool a = false;
  EXPECT_EQ(e.Evaluate("y = 4", v, a), 0);
  EXPECT_TRUE(a);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(e.Evaluate("Y*2", v, a), 0);
  EXPECT_FALSE(a);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(e.Evaluate("y =", v, a), 0);  // deletes y
  EXPECT_TRUE(a);
  EXPECT_EQ(e.Evaluate("y", v, a), 4);
  EXPECT_EQ(e.Evaluate("(z = 3) + 1", v, a), 0);
  EXPECT_FALSE(a);
  EXPECT_EQ(v, 4);
  ASSERT_TRUE(e.GetValue("z", v));
  EXPECT_EQ(v, 3);

  // A variable hides the constant; deleting it shows the constant again.
  EXPECT_EQ(e.Evaluate("pi = 3", v, a), 0);
  EXPECT_EQ(e.Evaluate("2 * PI", v, a), 0);
  EXPECT_EQ(v, 6);
  EXPECT_TRUE(e.ClearValue("pi"));
  EXPECT_FALSE(e.ClearValue("pi"));
  EXPECT_EQ(e.Evaluate("PI", v, a), 0);
  EXPECT_EQ(v, kPi);

  // Names keep their first 15 characters.
  EXPECT_EQ(e.Evaluate("abcdefghijklmnopqrs = 5", v, a), 0);
  EXPECT_EQ(e.Evaluate("abcdefghijklmnoXYZ", v, a), 0);
  EXPECT_EQ(v, 5);

  // Environment values, named in lower case.
  set_environment("mv_test_level", "2.5");
  EXPECT_EQ(e.Evaluate("_MV_TEST_LEVEL * 2", v, a), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(e.Evaluate("_mv_test_unset", v, a), 4);

  // 50 places; the 51st distinct name fails, a known one may still change.
  e.ClearAllValues();
  EXPECT_FALSE(e.GetValue("z", v));
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(e.Evaluate("v" + std::to_string(i) + " = " + std::to_string(i), v, a), 0) << i;
  EXPECT_EQ(e.Evaluate("w = 1", v, a), 5);
  EXPECT_FALSE(e.SetValue("w", 1));
  EXPECT_EQ(e.Evaluate("v7 = 70", v, a), 0);
  EXPECT_EQ(e.Evaluate("v7 + v49", v, a), 0);
  EXPECT_EQ(v, 119);

  // Each evaluator has its own variables.
  Evaluator other;
  EXPECT_EQ(other.Evaluate("v7", v, a), 4);
}

// Two threads fill a 513-entry curve each at once, as the build thread and
// the user-interface thread do.
TEST(Evaluator, OneEvaluatorPerThreadRunsConcurrently) {
  auto fill = [](double scale, int& wrong) {
    Evaluator e;
    for (int i = 0; i <= 512; ++i) {
      const double x = (i / 512.0 - 0.5) * 10 * scale;
      e.SetValue("x", x);
      double v = 0;
      bool a = false;
      if (e.Evaluate("5 * sin(x/PI)", v, a) != 0 || v != 5 * std::sin(x / kPi)) ++wrong;
    }
  };
  int wrong1 = 0, wrong2 = 0;
  std::thread t1(fill, 1.0, std::ref(wrong1));
  std::thread t2(fill, -3.0, std::ref(wrong2));
  t1.join();
  t2.join();
  EXPECT_EQ(wrong1, 0);
  EXPECT_EQ(wrong2, 0);
}

}  // namespace
}  // namespace mv
