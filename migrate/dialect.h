#pragma once
// The two SQL databases a Jet database moves to, and what differs between them: quoting,
// the longest name, column types, literals and default expressions.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "jet/schema.h"

namespace migrate {

enum class Dialect { Sqlite, Postgres };

// "name" with inner quotes doubled: any name survives.
std::string QuoteName(std::string_view name);
// 'text' with inner quotes doubled.
std::string QuoteText(std::string_view text);

// Bytes a name may have in the target (0: no limit).
std::size_t NameLimit(Dialect dialect);

// The target's column type for a Jet column: Text(n) -> varchar(n), Memo -> text,
// Currency -> numeric(19,4), Decimal(p,s) -> numeric(p,s), Date/Time -> timestamp,
// Yes/No -> boolean, OLE/Binary -> bytea or blob, Replication ID -> uuid. SQLite has no
// exact decimal, so Currency and Decimal keep their digits as text there
// (decimal_text(p,s), text affinity).
std::string ColumnTypeSql(const jet::ColumnDef& column, Dialect dialect);

std::string BooleanSql(bool value, Dialect dialect);
// A date as the target reads it: 'yyyy-mm-dd hh:nn:ss'.
std::string DateTimeSql(jet::DateTime value, Dialect dialect);

// The target's DEFAULT expression for a Jet default value (literals, Now(), Date());
// nullopt when it has no translation.
std::optional<std::string> DefaultSql(std::u16string_view jetDefault, const jet::ColumnDef& column,
                                      Dialect dialect);

}  // namespace migrate
