// Operators, literals and functions: each expression evaluated by the engine, checked
// for its value (dump form) and its Jet result type.
#include <gtest/gtest.h>

#include "sql_test_util.h"
#include "tests/support/fixtures.h"

using namespace jetsqltest;

namespace {

struct Case {
  const char* expression;
  const char* value;
  const char* type;
};

class Expressions : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = testsupport::Fixture("jet4/emptyV2000.mdb");
    if (!file) GTEST_SKIP() << "fixture missing: jet4/emptyV2000.mdb";
    db_ = OpenReadOnly(*file);
    engine_ = std::make_unique<jet::sql::Engine>(*db_);
  }

  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.expression);
      try {
        auto rs = engine_->query(U(std::string("SELECT ") + c.expression + " AS v"));
        EXPECT_EQ(ColumnsOf(*rs), std::string("v:") + c.type);
        EXPECT_EQ(RowsOf(*rs), c.value);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }

  std::unique_ptr<jet::Database> db_;
  std::unique_ptr<jet::sql::Engine> engine_;
};

TEST_F(Expressions, LiteralsAndArithmetic) {
  check({
      {"1 + 2", "3", "Long"},
      {"7 / 2", "3.5", "Double"},
      {"7 \\ 2", "3", "Long"},
      {"7 Mod 3", "1", "Long"},
      {"2 ^ 10", "1024", "Double"},
      {"-2 ^ 2", "-4", "Double"},
      {"1.5 * 2", "3", "Double"},
      {"&H10 + 1", "17", "Long"},
      {"'it''s'", "it's", "Text"},
      {"\"say \"\"hi\"\"\"", "say \"hi\"", "Text"},
      {"'a' & 1 & Null", "a1", "Text"},
      {"'ab' + 'cd'", "abcd", "Text"},
      {"Null + 1", "\\N", "Long"},
      {"#12/31/2026#", "2026-12-31 00:00:00", "DateTime"},
      {"#2026-12-31 10:30#", "2026-12-31 10:30:00", "DateTime"},
      {"#10:30:15 PM#", "1899-12-30 22:30:15", "DateTime"},
      {"#2026-01-31# + 1", "2026-02-01 00:00:00", "DateTime"},
      {"#2026-03-01# - #2026-02-01#", "28", "Double"},
      {"True", "1", "Boolean"},
      {"No", "0", "Boolean"},
  });
}

TEST_F(Expressions, ComparisonsAndLogic) {
  check({
      {"1 = 1", "1", "Boolean"},
      {"2 <> 2", "0", "Boolean"},
      {"'abc' = 'ABC'", "1", "Boolean"},
      {"'ёлка' = 'ЁЛКА'", "1", "Boolean"},
      {"'b' > 'A'", "1", "Boolean"},
      {"#2026-01-02# > '2026-01-01'", "1", "Boolean"},
      {"'abc' Like 'a*'", "1", "Boolean"},
      {"'abc' Like 'A?C'", "1", "Boolean"},
      {"'a1' Like 'a#'", "1", "Boolean"},
      {"'ab' Like 'a#'", "0", "Boolean"},
      {"'b' Like '[a-c]'", "1", "Boolean"},
      {"'d' Like '[!a-c]'", "1", "Boolean"},
      {"'a*c' Like 'a[*]c'", "1", "Boolean"},
      {"'abc' Not Like '*d'", "1", "Boolean"},
      {"'Привет, мир' Like 'п*МИР'", "1", "Boolean"},
      {"5 Between 1 And 10", "1", "Boolean"},
      {"5 Not Between 1 And 4", "1", "Boolean"},
      {"3 In (1, 2, 3)", "1", "Boolean"},
      {"'B' In ('a', 'b')", "1", "Boolean"},
      {"4 Not In (1, 2)", "1", "Boolean"},
      {"Null Is Null", "1", "Boolean"},
      {"1 Is Not Null", "1", "Boolean"},
      {"Not (1 > 2)", "1", "Boolean"},
      {"True And False", "0", "Boolean"},
      {"False Or True", "1", "Boolean"},
      {"True Xor True", "0", "Boolean"},
      {"True Eqv True", "1", "Boolean"},
      {"False Imp False", "1", "Boolean"},
      {"True Imp False", "0", "Boolean"},
      {"1 + 2 * 3 = 7 And Not 2 > 3", "1", "Boolean"},
  });
}

TEST_F(Expressions, TextFunctions) {
  check({
      {"Len('Привет')", "6", "Long"},
      {"Len(Null)", "\\N", "Long"},
      {"Left('abcdef', 2)", "ab", "Text"},
      {"Right('abcdef', 2)", "ef", "Text"},
      {"Mid('abcdef', 2, 3)", "bcd", "Text"},
      {"Mid('abcdef', 3)", "cdef", "Text"},
      {"Mid('abc', 10)", "", "Text"},
      {"UCase('ёжик')", "ЁЖИК", "Text"},
      {"LCase('ABC Где')", "abc где", "Text"},
      {"Trim('  a  ')", "a", "Text"},
      {"LTrim('  a ')", "a ", "Text"},
      {"RTrim(' a  ')", " a", "Text"},
      {"InStr('abcabc', 'c')", "3", "Long"},
      {"InStr(4, 'abcabc', 'c')", "6", "Long"},
      {"InStr('ABC', 'b')", "2", "Long"},
      {"InStr('abc', 'z')", "0", "Long"},
      {"InStrRev('abcabc', 'b')", "5", "Long"},
      {"Replace('aXbXc', 'x', '-')", "a-b-c", "Text"},
      {"Space(3)", "   ", "Text"},
      {"String(3, 'x')", "xxx", "Text"},
      {"StrComp('a', 'B')", "-1", "Integer"},
      {"StrComp('a', 'A')", "0", "Integer"},
      {"StrReverse('abc')", "cba", "Text"},
      {"Asc('A')", "65", "Integer"},
      {"Chr(1046)", "Ж", "Text"},
      {"Val('12abc')", "12", "Double"},
      {"Val(' 1 2.5')", "12.5", "Double"},
      {"Str(5)", " 5", "Text"},
      {"Str(-5)", "-5", "Text"},
      {"'x' & #2026-12-31#", "x31.12.2026", "Text"},
  });
}

TEST_F(Expressions, FormatForms) {
  check({
      {"Format(1234.5, '#,##0.00')", "1,234.50", "Text"},
      {"Format(3, '000')", "003", "Text"},
      {"Format(0.25, 'Percent')", "25.00%", "Text"},
      {"Format(-1234.5, 'Standard')", "-1,234.50", "Text"},
      {"Format(1.5, 'Fixed')", "1.50", "Text"},
      {"Format(12345.678, '0.0')", "12345.7", "Text"},
      {"Format(-5, '0;(0)')", "(5)", "Text"},
      {"Format(True, 'Yes/No')", "Yes", "Text"},
      {"Format(#2026-12-31#, 'yyyy-mm-dd')", "2026-12-31", "Text"},
      {"Format(#2026-03-05 14:07:09#, 'dd.mm.yyyy hh:nn:ss')", "05.03.2026 14:07:09", "Text"},
      {"Format(#2026-01-05#, 'mmmm d, yyyy')", "January 5, 2026", "Text"},
      {"Format(#2026-01-05#, 'ddd')", "Mon", "Text"},
      {"Format(#14:05#, 'h:nn AM/PM')", "2:05 PM", "Text"},
      {"Format(#2026-12-31#)", "31.12.2026", "Text"},
      {"Format(Null, '0')", "\\N", "Text"},
  });
}

TEST_F(Expressions, ConversionAndMath) {
  check({
      {"CStr(12.5)", "12.5", "Text"},
      {"CInt(2.5)", "2", "Integer"},
      {"CInt(3.5)", "4", "Integer"},
      {"CLng('123')", "123", "Long"},
      {"CSng(1.5)", "1.5", "Single"},
      {"CDbl('1.25')", "1.25", "Double"},
      {"CCur(1.23456)", "1.2346", "Currency"},
      {"CDate('2026-12-31')", "2026-12-31 00:00:00", "DateTime"},
      {"CBool(5)", "1", "Boolean"},
      {"CByte(255)", "255", "Byte"},
      {"Int(-2.5)", "-3", "Double"},
      {"Fix(-2.5)", "-2", "Double"},
      {"Abs(-3)", "3", "Long"},
      {"Sgn(-7)", "-1", "Integer"},
      {"Sqr(16)", "4", "Double"},
      {"Exp(0)", "1", "Double"},
      {"Log(1)", "0", "Double"},
      {"Round(2.5)", "2", "Double"},
      {"Round(2.567, 2)", "2.57", "Double"},
      {"IsNumeric('12.5')", "1", "Boolean"},
      {"IsNumeric('x')", "0", "Boolean"},
      {"IsDate('2026-02-30')", "0", "Boolean"},
      {"IsDate('2026-02-28')", "1", "Boolean"},
      {"IsNull(Null)", "1", "Boolean"},
      {"IIf(2 > 1, 'yes', 'no')", "yes", "Text"},
      {"IIf(Null, 1, 2)", "2", "Long"},
      {"Nz(Null, 5)", "5", "Long"},
      {"Nz('a', 'b')", "a", "Text"},
      {"Switch(1 > 2, 'a', 2 > 1, 'b')", "b", "Text"},
      {"Choose(2, 'x', 'y', 'z')", "y", "Text"},
      {"Choose(5, 'x', 'y')", "\\N", "Text"},
  });
}

TEST_F(Expressions, DateFunctions) {
  check({
      {"Year(#2026-12-31#)", "2026", "Integer"},
      {"Month(#2026-12-31#)", "12", "Integer"},
      {"Day('2026-12-31')", "31", "Integer"},
      {"Hour(#10:30:15#)", "10", "Integer"},
      {"Minute(#10:30:15#)", "30", "Integer"},
      {"Second(#10:30:15#)", "15", "Integer"},
      {"Weekday(#2026-12-31#)", "5", "Integer"},
      {"Weekday(#2026-12-31#, 2)", "4", "Integer"},
      {"DateAdd('m', 1, #2026-01-31#)", "2026-02-28 00:00:00", "DateTime"},
      {"DateAdd('yyyy', -1, #2024-02-29#)", "2023-02-28 00:00:00", "DateTime"},
      {"DateAdd('d', -1, #2026-03-01#)", "2026-02-28 00:00:00", "DateTime"},
      {"DateAdd('h', 25, #2026-01-01#)", "2026-01-02 01:00:00", "DateTime"},
      {"DateDiff('d', #2026-01-01#, #2026-03-01#)", "59", "Long"},
      {"DateDiff('yyyy', #2025-12-31#, #2026-01-01#)", "1", "Long"},
      {"DateDiff('m', #2026-03-15#, #2026-01-20#)", "-2", "Long"},
      {"DateDiff('n', #10:00#, #11:30#)", "90", "Long"},
      {"DatePart('q', #2026-08-15#)", "3", "Integer"},
      {"DatePart('y', #2026-02-01#)", "32", "Integer"},
      {"DateSerial(2026, 14, 1)", "2027-02-01 00:00:00", "DateTime"},
      {"DateSerial(26, 1, 0)", "2025-12-31 00:00:00", "DateTime"},
      {"TimeSerial(10, 30, 0)", "1899-12-30 10:30:00", "DateTime"},
      {"DateValue('2026-12-31 10:00')", "2026-12-31 00:00:00", "DateTime"},
      {"TimeValue('10:30')", "1899-12-30 10:30:00", "DateTime"},
      {"#1899-12-29 06:00# + 1", "1899-12-30 06:00:00", "DateTime"},
  });
  for (const char* now : {"Date()", "Time()", "Now()"})
    EXPECT_EQ(Columns(*engine_, std::string("SELECT ") + now + " AS v"), "v:DateTime") << now;
  EXPECT_EQ(Rows(*engine_, "SELECT Year(Now()) >= 2024"), "1");
}

}  // namespace
