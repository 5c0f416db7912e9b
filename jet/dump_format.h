#pragma once
// The stable text form of rows that `tabulon-cli dump` and `tabulon-cli sql` print:
//   TABLE <name>
//   COLUMNS<TAB>name:type<TAB>...
//   one line per row, values separated by tabs
//   ROWS <n>
// Values: null "\N"; text in UTF-8 with \\ \t \r \n escapes; integers in decimal;
// Single/Double shortest round-trip decimal; Currency/Numeric plain decimal without
// trailing zeros; Date/Time "yyyy-mm-dd hh:nn:ss"; Yes/No 1/0; Binary/OLE lower-case
// hex; Replication ID {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#include <span>
#include <string>
#include <string_view>

#include "jet/schema.h"
#include "jet/value.h"

namespace jet {

struct DumpColumn {
  std::u16string name;
  ColumnType type = ColumnType::Text;
  std::string kind;  // shown instead of the type name when set
};

// The kind a table column shows in the COLUMNS line: its type name, or Hyperlink,
// Attachment, MultiValue, VersionHistory, Complex (a complex column of unknown kind),
// Unsupported (an ACE kind read as its bytes), Calculated(<result type>).
std::string ColumnKindName(const ColumnDef& column);

void AppendDumpText(std::string& out, std::u16string_view text);
void AppendDumpValue(std::string& out, const Value& value);
// The values tab-separated, then a line feed.
void AppendDumpRow(std::string& out, std::span<const Value> row);
// "TABLE <name>\n"
void AppendDumpTableLine(std::string& out, std::u16string_view name);
// "COLUMNS\tname:type...\n"
void AppendDumpColumnsLine(std::string& out, std::span<const DumpColumn> columns);
void AppendDumpColumnsLine(std::string& out, const TableDef& table);
// "ROWS <n>\n"
void AppendDumpRowsLine(std::string& out, std::uint64_t rows);

}  // namespace jet
