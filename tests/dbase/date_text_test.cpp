#include "dbase/date_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DbaseDateText, AcceptedAndRefusedForms) {
  struct Case { const char* text; std::optional<std::string> digits; };
  const Case cases[] = {
      {"01.02.1990", "19900201"},        {"1.2.1990", "19900201"},
      {"31.12.1999 23:59:59", "19991231"}, {"05.06.2024 7:05", "20240605"},
      {"2024-06-05", "20240605"},          {"2024-06-05 12:00:00", "20240605"},
      {"29.02.2000", "20000229"},          {"29.02.2024", "20240229"},
      {"01.01.0001", "00010101"},          {"31.12.9999", "99991231"},
      {"29.02.1900", std::nullopt},        {"29.02.2023", std::nullopt},
      {"31.04.2020", std::nullopt},        {"00.01.2020", std::nullopt},
      {"01.13.2020", std::nullopt},        {"01.01.0000", std::nullopt},
      {"01.01.20", std::nullopt},          {"01.01.20201", std::nullopt},
      {"2020/01/01", std::nullopt},        {"01.01.2020 25:00", std::nullopt},
      {"01.01.2020 10:60", std::nullopt},  {"01.01.2020x", std::nullopt},
      {"", std::nullopt},                  {"today", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dbase::DateDigits(c.text), c.digits) << c.text;
}

}  // namespace
