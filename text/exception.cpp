#include "text/exception.h"

#include "text/cp1251.h"

namespace text {

AnsiString Exception::Message() const { return Utf8ToCp1251(what()); }

}  // namespace text
