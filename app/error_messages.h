#pragma once
// The window's words for a failure: Russian text chosen by the failure's kind, with its
// subject (the file, table or column) where it has one. Every kind has its text; a
// failure of no particular kind keeps the text its layer gave it.
#include <QString>

#include "text/exception.h"

namespace app {

// The Russian text of a kind; `subject` is inserted where the text names it, `detail`
// (the layer's own message) follows the kinds that describe a whole class of causes.
QString ErrorKindText(text::ErrorKind kind, const QString& subject, const QString& detail);
QString ErrorText(const text::Exception& error);

}  // namespace app
