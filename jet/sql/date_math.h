#pragma once
// Date arithmetic on OLE automation dates (days since 1899-12-30, the fraction is the
// time of day), as Jet's date functions do it.
#include <optional>
#include <string>
#include <string_view>

#include "jet/value.h"

namespace jet::sql {

struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

// Jet keeps dates from 100-01-01 to 9999-12-31 23:59:59.
// (before 1899-12-30 the time of day counts away from zero).
inline constexpr double kFirstDate = -657434.0 - 86399.0 / 86400.0;
inline constexpr double kLastDate = 2958465.0 + 86399.0 / 86400.0;
// `serial` itself; SqlError "Overflow" naming `function` when it lies outside Jet's dates.
double InDateRange(double serial, std::string_view function);

// Throws SqlError "Overflow" for a serial outside Jet's dates.
DateParts SplitDate(double serial);
// Months and days out of range roll over (month 13 is January of the next year).
double JoinDate(const DateParts& parts);
// Years 0-29 -> 20xx, 30-99 -> 19xx; whole numbers expected. "Overflow" outside Jet's dates.
double DateSerial(double year, double month, double day);
double TimeSerial(int hour, int minute, int second);
// Weekday 1..7 counted from `firstDay` (1 = Sunday).
int WeekdayOf(double serial, int firstDay = 1);

// interval: yyyy q m y d w ww h n s (case-insensitive); nullopt for an unknown interval.
// "Overflow" when the result leaves Jet's dates.
std::optional<double> DateAdd(std::u16string_view interval, double number, double serial);
std::optional<double> DateDiff(std::u16string_view interval, double from, double to, int firstDay = 1);
std::optional<double> DatePart(std::u16string_view interval, double serial, int firstDay = 1);

// #date# literals and date texts: m/d/yyyy, yyyy-mm-dd, d.m.yyyy, d-Mon-yyyy, with an
// optional time h:nn[:ss] [AM|PM]; a time alone is a time on 1899-12-30.
std::optional<DateTime> ParseDateLiteral(std::u16string_view text);

// yyyy-mm-dd, hh:nn:ss or both, leaving out a zero time or the 1899-12-30 date.
std::u16string DateToText(double serial);

}  // namespace jet::sql
