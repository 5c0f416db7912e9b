#pragma once
// An ordered list of Windows-1251 lines (the SQL text of a query, report buffers).
#include <string>
#include <vector>

#include "text/ansi_string.h"

namespace data {

class TStrings {
 public:
  void Clear() { lines_.clear(); }
  void Add(text::AnsiString line) { lines_.push_back(std::move(line)); }
  int Count() const { return static_cast<int>(lines_.size()); }
  const text::AnsiString& operator[](int i) const { return lines_.at(i); }
  const std::vector<text::AnsiString>& Lines() const { return lines_; }
  // The lines joined by CR LF (no line break after the last).
  text::AnsiString Text() const {
    text::AnsiString out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i) out += "\r\n";
      out += lines_[i];
    }
    return out;
  }

 private:
  std::vector<text::AnsiString> lines_;
};

}  // namespace data
