// The catalog of a Jet database: tables with their types, columns with ADO types and
// sizes and the provider's properties, indexes and keys; checked against mdbtools.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "data/adox/catalog.h"
#include "data/connection.h"
#include "data/connection_string.h"
#include "jet/database.h"
#include "tests/support/fixtures.h"
#include "text/cp1251.h"

namespace {

using namespace data;
using namespace data::adox;
namespace fs = std::filesystem;

struct IndexFacts {
  bool primaryKey = false;
  std::vector<std::string> columns;
};

struct TableFacts {
  std::string type;
  std::vector<std::pair<std::string, std::string>> columns;  // name, "type/size"
  std::map<std::string, IndexFacts> indexes;
  std::vector<std::string> keys;                             // "name:type:col,col"
};

std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

template <typename Collection, typename Item, typename Each>
void ForEach(Collection& collection, Each each) {
  std::int32_t count = 0;
  ASSERT_EQ(collection.get_Count(count), S_OK);
  for (std::int32_t i = 0; i < count; ++i) {
    std::shared_ptr<Item> item;
    ASSERT_EQ(collection.get_Item(i, item), S_OK);
    each(*item);
  }
}

std::vector<std::string> ColumnNames(Columns& columns) {
  std::vector<std::string> names;
  ForEach<Columns, Column>(columns, [&](Column& c) {
    std::u16string name;
    c.get_Name(name);
    names.push_back(Utf8(name));
  });
  return names;
}

// Tables in catalog order with what the catalog says of them.
std::vector<std::pair<std::string, TableFacts>> ReadCatalog(TADOConnection& connection) {
  std::unique_ptr<Catalog> catalog;
  EXPECT_EQ(CreateCatalog(catalog), S_OK);
  EXPECT_EQ(catalog->put_ActiveConnection(connection), S_OK);
  std::shared_ptr<Tables> tables;
  EXPECT_EQ(catalog->get_Tables(tables), S_OK);
  std::vector<std::pair<std::string, TableFacts>> out;
  ForEach<Tables, Table>(*tables, [&](Table& table) {
    std::u16string name, type;
    table.get_Name(name);
    table.get_Type(type);
    TableFacts facts;
    facts.type = Utf8(type);
    std::shared_ptr<Columns> columns;
    table.get_Columns(columns);
    ForEach<Columns, Column>(*columns, [&](Column& c) {
      std::u16string n;
      std::int32_t t = 0, size = 0;
      c.get_Name(n);
      c.get_Type(t);
      c.get_DefinedSize(size);
      facts.columns.emplace_back(Utf8(n), std::to_string(t) + "/" + std::to_string(size));
    });
    std::shared_ptr<Indexes> indexes;
    table.get_Indexes(indexes);
    ForEach<Indexes, Index>(*indexes, [&](Index& index) {
      std::u16string n;
      std::int16_t pk = 0;
      index.get_Name(n);
      index.get_PrimaryKey(pk);
      std::shared_ptr<Columns> cols;
      index.get_Columns(cols);
      facts.indexes[Utf8(n)] = {pk != 0, ColumnNames(*cols)};
    });
    std::shared_ptr<Keys> keys;
    table.get_Keys(keys);
    ForEach<Keys, Key>(*keys, [&](Key& key) {
      std::u16string n;
      std::int32_t t = 0;
      key.get_Name(n);
      key.get_Type(t);
      std::shared_ptr<Columns> cols;
      key.get_Columns(cols);
      std::string line = Utf8(n) + ":" + std::to_string(t) + ":";
      for (const auto& c : ColumnNames(*cols)) line += c + ",";
      facts.keys.push_back(line);
    });
    out.emplace_back(Utf8(name), std::move(facts));
  });
  return out;
}

void OpenJet(TADOConnection& connection, const fs::path& file) {
  connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                 ConnectionString::QuoteValue(file.string()));
  connection.Open();
}

// What mdbtools says of the user tables: columns with their type text, and index lines
// ("name" or "PRIMARY" with the columns; mdbtools leaves some column lists empty).
struct MdbSchema {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> columns;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> indexes;
};

MdbSchema ReadMdbSchema(const fs::path& file) {
  MdbSchema schema;
  const auto access = testsupport::RunCommand("mdb-schema '" + file.string() + "' access 2>/dev/null");
  std::istringstream lines(access.out);
  std::string line, table;
  const std::regex createTable(R"(^CREATE TABLE \[(.*)\]$)");
  const std::regex column(R"(^\t\[(.*)\]\t+(.*?),?\s*$)");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, createTable)) {
      table = m[1];
      schema.columns[table];
    } else if (!table.empty() && std::regex_match(line, m, column)) {
      schema.columns[table].emplace_back(m[1], m[2]);
    }
  }
  const auto mysql = testsupport::RunCommand("mdb-schema --indexes '" + file.string() + "' mysql 2>/dev/null");
  std::istringstream indexLines(mysql.out);
  const std::regex index(R"(^ALTER TABLE `(.*)` ADD (?:UNIQUE )?(?:INDEX `(.*)`|PRIMARY KEY) \((.*)\);$)");
  while (std::getline(indexLines, line)) {
    if (!std::regex_match(line, m, index)) continue;
    std::vector<std::string> cols;
    const std::string list = m[3];
    const std::regex quoted("`([^`]*)`");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
      cols.push_back((*it)[1]);
    schema.indexes[m[1]][m[2].matched ? std::string(m[2]) : "PRIMARY"] = cols;
  }
  return schema;
}

// mdbtools' type text -> ADO type / defined size.
std::string AdoTypeOf(const std::string& mdbType) {
  static const std::map<std::string, std::string> fixed = {
      {"Byte", "17/1"},     {"Integer", "2/2"}, {"Long Integer", "3/4"}, {"Single", "4/4"},
      {"Double", "5/8"},    {"Currency", "6/8"}, {"DateTime", "7/8"},    {"Boolean", "11/2"},
      {"Replication ID", "72/16"},
  };
  if (const auto it = fixed.find(mdbType); it != fixed.end()) return it->second;
  std::smatch m;
  if (std::regex_match(mdbType, m, std::regex(R"(Text \((\d+)\))"))) return "202/" + std::string(m[1]);
  if (mdbType.rfind("Memo", 0) == 0) return "203/0";
  if (mdbType.rfind("OLE", 0) == 0) return "205/0";
  return "?" + mdbType;
}

TEST(Catalog, MatchesMdbtoolsOnTheIndexFixtures) {
  TABULON_REQUIRE_PROGRAM("mdb-schema");
  for (const char* name : {"jet4/indexTestV2000.mdb", "jet4/testIndexPropertiesV2000.mdb", "jet4/queryTestV2000.mdb"}) {
    SCOPED_TRACE(name);
    TABULON_REQUIRE_FIXTURE(file, name);
    TADOConnection connection;
    OpenJet(connection, file);
    const auto catalog = ReadCatalog(connection);
    const MdbSchema mdb = ReadMdbSchema(file);

    std::vector<std::string> ours, theirs;
    for (const auto& [table, facts] : catalog)
      if (facts.type == "TABLE") ours.push_back(table);
    for (const auto& [table, cols] : mdb.columns) theirs.push_back(table);
    std::sort(ours.begin(), ours.end());
    ASSERT_EQ(ours, theirs);

    for (const auto& [table, facts] : catalog) {
      if (facts.type != "TABLE") continue;
      SCOPED_TRACE(table);
      const auto& mdbColumns = mdb.columns.at(table);
      ASSERT_EQ(facts.columns.size(), mdbColumns.size());
      for (std::size_t i = 0; i < mdbColumns.size(); ++i) {
        EXPECT_EQ(facts.columns[i].first, mdbColumns[i].first);
        EXPECT_EQ(facts.columns[i].second, AdoTypeOf(mdbColumns[i].second)) << mdbColumns[i].first;
      }
      const auto mdbIndexes = mdb.indexes.count(table) ? mdb.indexes.at(table) : std::map<std::string, std::vector<std::string>>{};
      EXPECT_EQ(facts.indexes.size(), mdbIndexes.size());
      for (const auto& [indexName, cols] : mdbIndexes) {
        const IndexFacts* found = nullptr;
        for (const auto& [ourName, index] : facts.indexes)
          if (indexName == "PRIMARY" ? index.primaryKey : ourName == indexName) found = &index;
        ASSERT_NE(found, nullptr) << indexName;
        if (!cols.empty()) EXPECT_EQ(found->columns, cols) << indexName;  // mdbtools lists some as ()
        else EXPECT_FALSE(found->columns.empty()) << indexName;
      }
    }
  }
}

TEST(Catalog, TableTypesKeysAndRelationships) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/indexTestV2000.mdb");
  TADOConnection connection;
  OpenJet(connection, file);
  std::map<std::string, TableFacts> tables;
  for (auto& [name, facts] : ReadCatalog(connection)) tables[name] = facts;
  EXPECT_EQ(tables["MSysObjects"].type, "SYSTEM TABLE");
  EXPECT_EQ(tables["MSysAccessObjects"].type, "ACCESS TABLE");
  EXPECT_EQ(tables["MSysNavPaneGroups"].type, "ACCESS TABLE");
  EXPECT_EQ(tables["Table1"].type, "TABLE");
  // Table1 refers to Table2 and Table3 through enforced relationships.
  EXPECT_EQ(tables["Table1"].keys,
            (std::vector<std::string>{"PrimaryKey:1:id,", "Table2Table1:2:otherfk1,", "Table3Table1:2:otherfk2,"}));
  EXPECT_EQ(tables["Table2"].keys, (std::vector<std::string>{"PrimaryKey:1:id,"}));
}

TEST(Catalog, SavedSelectQueriesWithoutParametersAreViews) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/queryTestV2000.mdb");
  TADOConnection connection;
  OpenJet(connection, file);
  std::vector<std::string> views;
  for (auto& [name, facts] : ReadCatalog(connection))
    if (facts.type == "VIEW") views.push_back(name);
  EXPECT_EQ(views, std::vector<std::string>{"SelectQuery"});
  // Listed as the provider lists them: the tables by name, then the views by name.
  TStrings names;
  connection.GetTableNames(names);
  EXPECT_EQ(names.Lines(), (std::vector<std::string>{"Table1", "Table2", "Table3", "SelectQuery"}));
}

// Property name = value text, in the column's order.
std::vector<std::string> PropertyLines(Column& column) {
  std::shared_ptr<Properties> properties;
  EXPECT_EQ(column.get_Properties(properties), S_OK);
  std::vector<std::string> lines;
  ForEach<Properties, Property>(*properties, [&](Property& p) {
    std::u16string name;
    OleVariant value;
    p.get_Name(name);
    p.get_Value(value);
    std::string text;
    switch (value.kind) {
      case OleVariant::Kind::Boolean: text = value.boolean ? "True" : "False"; break;
      case OleVariant::Kind::Integer: text = std::to_string(value.integer); break;
      case OleVariant::Kind::Text: text = "'" + Utf8(value.text) + "'"; break;
      case OleVariant::Kind::Empty: text = "(empty)"; break;
      default: text = "(other)"; break;
    }
    lines.push_back(Utf8(name) + "=" + text);
  });
  return lines;
}

TEST(Catalog, ColumnPropertiesInTheProvidersOrderWithValuesFromTheFile) {
  testsupport::TempDir dir;
  const fs::path path = dir.path() / "props.mdb";
  jet::Database::Create(path);
  {
    auto database = jet::Database::Open(path, {});
    jet::NewTable definition;
    definition.name = u"Clients";
    jet::NewColumn id{u"ID", jet::ColumnType::Long};
    id.autoNumber = true;
    jet::NewColumn price{u"Price", jet::ColumnType::Currency};
    price.defaultValue = u"0";
    jet::NewColumn name{u"Name", jet::ColumnType::Text};
    name.textChars = 40;
    name.required = true;
    definition.columns = {id, price, name};
    definition.indexes.push_back({u"PrimaryKey", {{u"ID", true}}, true, true});
    database->createTable(definition);
  }
  TADOConnection connection;
  OpenJet(connection, path);
  std::unique_ptr<Catalog> catalog;
  CreateCatalog(catalog);
  ASSERT_EQ(catalog->put_ActiveConnection(connection), S_OK);
  std::shared_ptr<Tables> tables;
  catalog->get_Tables(tables);
  std::shared_ptr<Table> clients;
  ForEach<Tables, Table>(*tables, [&](Table& t) {
    std::u16string n;
    t.get_Name(n);
    if (n == u"Clients") clients = std::shared_ptr<Table>(std::shared_ptr<Table>{}, &t);
  });
  ASSERT_TRUE(clients);
  std::shared_ptr<Columns> columns;
  clients->get_Columns(columns);
  std::vector<std::vector<std::string>> all;
  ForEach<Columns, Column>(*columns, [&](Column& c) { all.push_back(PropertyLines(c)); });
  ASSERT_EQ(all.size(), 3u);
  const std::vector<std::string> names = {
      "Autoincrement", "Default", "Description", "Nullable", "Fixed Length", "Seed", "Increment",
      "Jet OLEDB:Column Validation Text", "Jet OLEDB:Column Validation Rule", "Jet OLEDB:IISAM Not Last Column",
      "Jet OLEDB:AutoGenerate", "Jet OLEDB:One BLOB per Page", "Jet OLEDB:Compressed UNICODE Strings",
      "Jet OLEDB:Allow Zero Length", "Jet OLEDB:Hyperlink"};
  for (const auto& lines : all) {
    ASSERT_EQ(lines.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(lines[i].substr(0, lines[i].find('=')), names[i]);
  }
  EXPECT_EQ(all[0][0], "Autoincrement=True");
  EXPECT_EQ(all[0][3], "Nullable=False");
  EXPECT_EQ(all[0][4], "Fixed Length=True");
  EXPECT_EQ(all[0][5], "Seed=1");
  EXPECT_EQ(all[0][6], "Increment=1");
  EXPECT_EQ(all[1][0], "Autoincrement=False");
  EXPECT_EQ(all[1][1], "Default='0'");
  EXPECT_EQ(all[1][3], "Nullable=True");
  EXPECT_EQ(all[2][1], "Default=(empty)");
  EXPECT_EQ(all[2][3], "Nullable=False");
  EXPECT_EQ(all[2][4], "Fixed Length=False");
}

}  // namespace

namespace {

// Access marks some Text columns of this file "fixed length"; the catalog describes
// each column by that flag of the file: adWChar (130) when set, adVarWChar (202) when not.
TEST(Catalog, FixedLengthTextIsAdWChar) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/fixedTextTestV2000.mdb");
  const auto database = jet::Database::Open(file, {});
  const auto def = database->table(u"users");
  TADOConnection connection;
  OpenJet(connection, file);
  std::map<std::string, TableFacts> tables;
  for (auto& [name, facts] : ReadCatalog(connection)) tables[name] = facts;
  const auto& columns = tables["users"].columns;
  ASSERT_EQ(columns.size(), def->columns.size());
  int fixed = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const jet::ColumnDef& c = def->columns[i];
    if (c.type != jet::ColumnType::Text) continue;
    SCOPED_TRACE(columns[i].first);
    const std::string size = std::to_string(c.textChars());
    EXPECT_EQ(columns[i].second, (c.fixedLength ? "130/" : "202/") + size);
    fixed += c.fixedLength ? 1 : 0;
  }
  EXPECT_GT(fixed, 0) << "the fixture has fixed-length text columns";
}

}  // namespace
