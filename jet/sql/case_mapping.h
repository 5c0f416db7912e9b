#pragma once
// Upper and lower case of one UTF-16 unit as Windows maps them for UCase and LCase: the
// simple case mapping of the Unicode Basic Multilingual Plane (every script with case).
// Surrogates and characters without a one-character mapping stay as they are.

namespace jet::sql {

char16_t UpperCaseOf(char16_t c);
char16_t LowerCaseOf(char16_t c);

}  // namespace jet::sql
