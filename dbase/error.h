#pragma once
// Failures of the dBASE IV driver: a statement it cannot parse or carry out, a value
// that does not fit its column, a file it cannot create, read or write.
#include <string>

#include "text/exception.h"

namespace dbase {

class Error : public text::Exception {
 public:
  explicit Error(const std::string& utf8Message, text::ErrorKind kind = text::ErrorKind::DbaseStatement,
                 text::ErrorDetails details = {}, int systemError = 0)
      : text::Exception(kind, "dBASE: " + utf8Message, std::move(details), systemError) {}
};

}  // namespace dbase
