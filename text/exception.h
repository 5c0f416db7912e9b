#pragma once
// The base of every failure the platform layers raise (storage engine, SQL engine,
// data access, dBASE driver, clipboard, files). Handlers catch this class; anything
// else is a programming error. The message is kept in UTF-8 (what() prints it as is)
// and handed to the window in Windows-1251 through Message().
#include <stdexcept>
#include <string>

#include "text/ansi_string.h"

namespace text {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& utf8Message) : std::runtime_error(utf8Message) {}
  // The message in Windows-1251, as the window shows it.
  AnsiString Message() const;
};

}  // namespace text
