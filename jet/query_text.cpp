#include "jet/query_text.h"

#include "jet/database.h"
#include "jet/text_codec.h"

namespace jet {

std::u16string BuildQuerySql(const Database& db, std::u16string_view name) {
  throw Error("saved query text is not available yet: " + ToUtf8(name));
}

}  // namespace jet
