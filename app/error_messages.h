#pragma once
// The window's words for a failure: the message catalogue of Russian texts keyed by the
// failure's kind, filled in with its details (the file, table, column, numbers) and
// the system's reason where a call of the system failed. A failure of no particular
// kind (General) keeps the text its layer gave it.
#include <vector>

#include <QString>

#include "text/exception.h"

namespace app {

// Does the catalogue hold a text for `kind`?
bool HasKindText(text::ErrorKind kind);
// The Russian text of a kind with its details put in; `detail` (the layer's own message)
// is shown only for the General kind.
QString ErrorKindText(text::ErrorKind kind, const std::vector<QString>& details, const QString& detail);
QString ErrorText(const text::Exception& error);

}  // namespace app
