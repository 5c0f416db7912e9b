#pragma once
// Source databases the migration tests make themselves: names and text of many
// scripts, an autonumber whose next value is past the highest row, defaults.
#include <filesystem>
#include <string>
#include <vector>

#include "jet/database.h"

namespace migratetest {

// Table and column names that need quoting in SQL, in several scripts.
inline const std::u16string kWorldTable = u"客户 \"Ünïcødé\" 's";
inline const std::vector<std::u16string> kWorldColumns = {u"ID", u"名前", u"שם", u"الاسم", u"नाम", u"ชื่อ", u"Όνομα", u"select"};
inline const std::vector<std::u16string> kWorldTexts = {
    u"漢字かなカナ", u"עברית", u"العربية", u"हिन्दी", u"ภาษาไทย", u"Ελληνικά", u"😀 emoji 🎉", u"tab\tline\nbreak \\ back"};

// A database in `dir` with kWorldTable: ID autonumber primary key and one Text column
// per other name, 5 rows inserted and the last two removed (the next ID stays 6), and
// a table "Defaults" whose columns carry default values.
inline std::filesystem::path MakeWorldDatabase(const std::filesystem::path& dir) {
  const auto file = dir / "world.mdb";
  jet::Database::Create(file, u";LANGID=0x0409;CP=1252;COUNTRY=0");
  auto db = jet::Database::Open(file, {});
  jet::NewTable t;
  t.name = kWorldTable;
  for (const auto& name : kWorldColumns) {
    jet::NewColumn c;
    c.name = name;
    c.type = name == u"ID" ? jet::ColumnType::Long : jet::ColumnType::Text;
    c.autoNumber = name == u"ID";
    c.textChars = 100;
    t.columns.push_back(c);
  }
  t.indexes.push_back(jet::NewIndex{u"PrimaryKey", {{u"ID", true}}, true, true, false, true});
  t.indexes.push_back(jet::NewIndex{u"ByName", {{u"名前", true}, {u"שם", false}}, false, false, false, false});
  db->createTable(t);
  std::vector<jet::RowId> ids;
  for (int i = 0; i < 5; ++i) {
    std::vector<jet::Value> row{std::monostate{}};
    for (std::size_t k = 1; k < kWorldColumns.size(); ++k)
      row.push_back(kWorldTexts[(k + std::size_t(i)) % kWorldTexts.size()] + std::u16string(1, char16_t(u'0' + i)));
    ids.push_back(db->insert(kWorldTable, row));
  }
  db->remove(kWorldTable, ids[4]);
  db->remove(kWorldTable, ids[3]);

  jet::NewTable d;
  d.name = u"Defaults";
  auto column = [](std::u16string name, jet::ColumnType type, std::u16string value) {
    jet::NewColumn c;
    c.name = std::move(name);
    c.type = type;
    c.textChars = 20;
    c.defaultValue = std::move(value);
    return c;
  };
  d.columns = {column(u"Count", jet::ColumnType::Long, u"42"), column(u"Label", jet::ColumnType::Text, u"\"n/a\""),
               column(u"Stamp", jet::ColumnType::DateTime, u"Now()"), column(u"Flag", jet::ColumnType::Boolean, u"Yes"),
               column(u"Price", jet::ColumnType::Currency, u"=-1.5"), column(u"Odd", jet::ColumnType::Long, u"Foo(1)")};
  db->createTable(d);
  return file;
}

}  // namespace migratetest
