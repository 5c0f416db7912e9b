#include "data/adox/jet_catalog.h"

#include <optional>

#include "data/connection.h"
#include "data/field_typing.h"
#include "data/jet_engine.h"
#include "data/query_rows.h"
#include "data/table_rows.h"
#include "data/field.h"
#include "jet/sql/engine.h"
#include "text/cp1251.h"
#include "text/letter_case.h"
#include "text/trim.h"

namespace data::adox {
namespace {

constexpr std::uint32_t kJetSystemFlag = 0x80000000u;  // MSys tables of the engine itself
constexpr std::int32_t kQueryTypeMask = 0xF0;            // MSysObjects.Flags of a query: its kind
constexpr std::int32_t kSelectQuery = 0x00;
constexpr std::int32_t kRelationshipNotEnforced = 0x02;  // MSysRelationships.grbit: no integrity

bool SameName(std::u16string_view a, std::u16string_view b) {
  return text::SameText(text::Utf16ToCp1251(a), text::Utf16ToCp1251(b));
}

bool HasParameters(const jet::Database& database, const std::u16string& query) {
  try {
    const std::u16string sql = text::Trim(database.querySql(query));
    const std::string head = text::UpperCase(text::Utf16ToCp1251(sql.substr(0, 10)));
    return head == "PARAMETERS";
  } catch (const jet::Error&) {
    return false;
  }
}

// A stored property value as the catalog gives it.
OleVariant VariantOf(const jet::Value& value) {
  if (jet::IsNull(value)) return OleVariant::Null();
  if (const auto* b = std::get_if<bool>(&value)) return OleVariant::Bool(*b);
  if (const auto* v = std::get_if<std::uint8_t>(&value)) return OleVariant::Int(*v);
  if (const auto* v = std::get_if<std::int16_t>(&value)) return OleVariant::Int(*v);
  if (const auto* v = std::get_if<std::int32_t>(&value)) return OleVariant::Int(*v);
  return OleVariant::Text(FormatValueUnicode(value));
}

OleVariant StoredOrEmpty(const jet::Properties& properties, const char16_t* name) {
  const auto it = properties.find(name);
  return it == properties.end() ? OleVariant::Empty() : VariantOf(it->second);
}

bool StoredFlag(const jet::Properties& properties, const char16_t* name, bool absent) {
  const auto it = properties.find(name);
  if (it == properties.end()) return absent;
  if (const auto* b = std::get_if<bool>(&it->second)) return *b;
  return absent;
}

// What the catalog needs of a column, from a table definition or a query's result.
struct ColumnFacts {
  SourceColumn source;
  bool nullable = true;
  bool fixedLength = false;
  bool autoGuid = false;
  bool compressedUnicode = false;
  bool hyperlink = false;
  std::int64_t seed = 1;
  const jet::Properties* stored = nullptr;
};

std::shared_ptr<MemoryColumn> MakeColumn(const ColumnFacts& facts) {
  static const jet::Properties kNone;
  const jet::Properties& stored = facts.stored ? *facts.stored : kNone;
  const ProviderColumn provider = DescribeColumn(facts.source);
  auto column = std::make_shared<MemoryColumn>();
  column->name = facts.source.name;
  column->type = provider.adoType;
  column->definedSize = provider.definedSize;
  const bool autoIncrement = facts.source.autoNumber;
  const auto add = [&](const char16_t* name, OleVariant value) {
    column->properties->items.push_back(std::make_shared<MemoryProperty>(name, std::move(value)));
  };
  add(u"Autoincrement", OleVariant::Bool(autoIncrement));
  add(u"Default", StoredOrEmpty(stored, u"DefaultValue"));
  add(u"Description", StoredOrEmpty(stored, u"Description"));
  add(u"Nullable", OleVariant::Bool(facts.nullable && !autoIncrement));
  add(u"Fixed Length", OleVariant::Bool(facts.fixedLength));
  add(u"Seed", OleVariant::Int(autoIncrement ? facts.seed : 1));
  add(u"Increment", OleVariant::Int(1));
  add(u"Jet OLEDB:Column Validation Text", StoredOrEmpty(stored, u"ValidationText"));
  add(u"Jet OLEDB:Column Validation Rule", StoredOrEmpty(stored, u"ValidationRule"));
  add(u"Jet OLEDB:IISAM Not Last Column", OleVariant::Bool(false));
  add(u"Jet OLEDB:AutoGenerate", OleVariant::Bool(facts.autoGuid));
  add(u"Jet OLEDB:One BLOB per Page", OleVariant::Bool(false));
  add(u"Jet OLEDB:Compressed UNICODE Strings", OleVariant::Bool(facts.compressedUnicode));
  add(u"Jet OLEDB:Allow Zero Length", OleVariant::Bool(StoredFlag(stored, u"AllowZeroLength", false)));
  add(u"Jet OLEDB:Hyperlink", OleVariant::Bool(facts.hyperlink));
  return column;
}

std::shared_ptr<MemoryColumn> NameOnly(const std::u16string& name) {
  auto column = std::make_shared<MemoryColumn>();
  column->name = name;
  return column;
}

std::u16string ColumnName(const jet::TableDef& table, std::uint16_t columnNumber) {
  const int i = table.columnIndexByNumber(columnNumber);
  return i < 0 ? std::u16string() : table.columns[static_cast<std::size_t>(i)].name;
}

void AddTableSchema(const jet::TableDef& def, const std::vector<jet::Relationship>& relationships,
                    MemoryTable& table) {
  for (const jet::ColumnDef& c : def.columns) {
    ColumnFacts facts;
    facts.source = SourceColumnOf(c);
    facts.nullable = c.nullable;
    facts.fixedLength = c.fixedLength;
    facts.autoGuid = c.autoGuid;
    facts.compressedUnicode = c.compressedUnicode;
    facts.hyperlink = c.hyperlink;
    facts.seed = static_cast<std::int64_t>(def.nextAutoNumber) + 1;  // the file keeps the last number given
    facts.stored = &c.properties;
    table.columns->items.push_back(MakeColumn(facts));
  }
  for (const jet::IndexDef& i : def.indexes) {
    if (i.foreignKey) continue;  // kept by the engine for a relationship, not a user's index
    auto index = std::make_shared<MemoryIndex>();
    index->name = i.name;
    index->primaryKey = i.primaryKey;
    index->unique = i.unique || i.primaryKey;
    for (const jet::IndexColumn& ic : i.columns)
      index->columns->items.push_back(NameOnly(ColumnName(def, ic.columnNumber)));
    table.indexes->items.push_back(index);
    if (!i.primaryKey && !i.unique) continue;
    auto key = std::make_shared<MemoryKey>();
    key->name = i.name;
    key->type = i.primaryKey ? adKeyPrimary : adKeyUnique;
    key->columns = index->columns;
    table.keys->items.push_back(key);
  }
  for (const jet::Relationship& r : relationships) {
    if (!SameName(r.table, def.name) || (r.flags & kRelationshipNotEnforced)) continue;
    auto key = std::make_shared<MemoryKey>();
    key->name = r.name;
    key->type = adKeyForeign;
    for (const auto& [column, referenced] : r.columns) key->columns->items.push_back(NameOnly(column));
    table.keys->items.push_back(key);
  }
}

// The columns of a view: its result's columns, when the statement binds.
void AddViewSchema(JetEngine* engine, const std::u16string& name, MemoryTable& table) {
  const auto statement = SavedQuerySelect(name);
  if (!engine || !statement) return;
  try {
    const auto result = engine->sql().query(*statement);
    for (const jet::sql::ResultColumn& rc : result->columns()) {
      ColumnFacts facts;
      facts.source = SourceColumnOf(rc);
      facts.fixedLength = rc.type != jet::ColumnType::Text && rc.type != jet::ColumnType::Memo &&
                          rc.type != jet::ColumnType::Binary && rc.type != jet::ColumnType::OLE;
      table.columns->items.push_back(MakeColumn(facts));
    }
  } catch (const text::Exception&) {
    // A view over missing tables lists no columns.
  }
}

// A table with a damaged part: listed by name and type; asking for what cannot be read
// (its columns and indexes when the definition is damaged; its keys also when the
// relationships are) fails with the damage named.
struct DamagedTable : MemoryTable {
  std::u16string damage;
  bool definitionReads = false;
  DamagedTable(const std::u16string& tableName, const std::u16string& tableType, const std::string& what,
               bool definitionRead)
      : damage(text::Utf8ToUtf16(what)), definitionReads(definitionRead) {
    name = tableName;
    type = tableType;
  }
  HRESULT fail() {
    ErrorInfo() = damage;
    return E_FAIL;
  }
  HRESULT get_Columns(std::shared_ptr<Columns>& out) override {
    return definitionReads ? MemoryTable::get_Columns(out) : fail();
  }
  HRESULT get_Indexes(std::shared_ptr<Indexes>& out) override {
    return definitionReads ? MemoryTable::get_Indexes(out) : fail();
  }
  HRESULT get_Keys(std::shared_ptr<Keys>&) override { return fail(); }
};

void Fill(const jet::Database& database, JetEngine* engine, MemoryCatalog& catalog) {
  catalog.tables->items.clear();
  std::vector<jet::Relationship> relationships;
  std::optional<std::string> relationshipDamage;  // the keys of every table depend on them
  try {
    relationships = database.relationships();
  } catch (const jet::Error& e) {
    relationshipDamage = std::string("the relationships cannot be read: ") + e.what();
  }
  for (const jet::CatalogEntry& entry : database.catalog()) {
    std::u16string type = TableTypeOf(database, entry);
    if (type.empty()) continue;
    auto table = std::make_shared<MemoryTable>();
    table->name = entry.name;
    table->type = type;
    if (type == u"VIEW") {
      AddViewSchema(engine, entry.name, *table);
    } else if (type != u"LINK" && type != u"PASS-THROUGH" && database.hasTable(entry.name)) {
      try {
        const auto definition = database.table(entry.name);
        if (relationshipDamage) table = std::make_shared<DamagedTable>(entry.name, type, *relationshipDamage, true);
        AddTableSchema(*definition, relationships, *table);
      } catch (const jet::Error& e) {
        table = std::make_shared<DamagedTable>(entry.name, type, e.what(), false);
      }
    }
    catalog.tables->items.push_back(table);
  }
}

}  // namespace

std::u16string TableTypeOf(const jet::Database& database, const jet::CatalogEntry& entry) {
  switch (entry.kind) {
    case jet::ObjectKind::UserTable: return u"TABLE";
    case jet::ObjectKind::SystemTable:
      return (static_cast<std::uint32_t>(entry.flags) & kJetSystemFlag) ? u"SYSTEM TABLE" : u"ACCESS TABLE";
    case jet::ObjectKind::LinkedTable: return u"LINK";
    case jet::ObjectKind::LinkedOdbcTable: return u"PASS-THROUGH";
    case jet::ObjectKind::Query:
      if ((entry.flags & kQueryTypeMask) == kSelectQuery && !HasParameters(database, entry.name)) return u"VIEW";
      return {};
    case jet::ObjectKind::Other: return {};
  }
  return {};
}

void FillCatalog(const jet::Database& database, MemoryCatalog& catalog) { Fill(database, nullptr, catalog); }

HRESULT JetCatalog::put_ActiveConnection(TADOConnection& connection) {
  auto* engine = dynamic_cast<JetEngine*>(connection.ConnectionObject());
  if (!engine) return E_FAIL;
  try {
    Fill(*engine->database(), engine, *this);
  } catch (const text::Exception&) {
    tables->items.clear();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CreateCatalog(std::unique_ptr<Catalog>& catalog) {
  catalog = std::make_unique<JetCatalog>();
  return S_OK;
}

}  // namespace data::adox
