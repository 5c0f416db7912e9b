#pragma once
// Rows in one text form for comparing a migrated table with the Jet table it came from:
// each cell as text (numbers shortest, decimals without trailing zeros, dates
// yyyy-mm-dd hh:nn:ss, bytes in hex, NULL), a row as its cells joined by tabs, a table
// as its rows sorted (the targets keep no storage order).
#include <algorithm>
#include <string>
#include <vector>

#include "jet/database.h"
#include "migrate/value_text.h"
#include "text/cp1251.h"

namespace migratetest {

inline std::string Hex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

inline std::string CellText(const jet::Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return "NULL";
        else if constexpr (std::is_same_v<T, bool>) return x ? "1" : "0";
        else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> ||
                           std::is_same_v<T, std::int32_t>)
          return std::to_string(x);
        else if constexpr (std::is_same_v<T, jet::Currency>) return jet::FormatCurrency(x);
        else if constexpr (std::is_same_v<T, jet::Numeric>) return jet::FormatNumeric(x);
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) return migrate::FloatText(x);
        else if constexpr (std::is_same_v<T, jet::DateTime>) return jet::FormatIsoDateTime(x);
        else if constexpr (std::is_same_v<T, std::u16string>) return text::Utf16ToUtf8(x);
        else if constexpr (std::is_same_v<T, jet::Bytes>) return Hex(x.data(), x.size());
        else return migrate::UuidText(x);
      },
      v);
}

inline std::string JoinCells(const std::vector<std::string>& cells) {
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i) row += (i ? "\t" : "") + cells[i];
  return row;
}

// Every row of a Jet table in the comparison form, sorted.
inline std::vector<std::string> JetRows(const jet::Database& db, const jet::TableDef& table) {
  std::vector<std::string> rows;
  auto cursor = db.scan(table);
  while (cursor->next()) {
    std::vector<std::string> cells;
    for (const auto& v : cursor->row()) cells.push_back(CellText(v));
    rows.push_back(JoinCells(cells));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The user tables of a Jet file.
inline std::vector<std::shared_ptr<const jet::TableDef>> UserTables(const jet::Database& db) {
  std::vector<std::shared_ptr<const jet::TableDef>> tables;
  for (const auto& e : db.catalog())
    if (e.kind == jet::ObjectKind::UserTable) tables.push_back(db.table(e.name));
  return tables;
}

}  // namespace migratetest
