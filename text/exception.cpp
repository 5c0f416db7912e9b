#include "text/exception.h"

#include "text/cp1251.h"

namespace text {

AnsiString Exception::Message() const { return Utf8ToCp1251(what()); }

const std::string& Exception::subject() const {
  static const std::string kNone;
  return details_.empty() ? kNone : details_.front();
}

}  // namespace text
