// Catalog kinds, table definitions (columns, flags, deleted columns, definitions over
// several pages), indexes, relationships and stored properties of the fixtures.
#include <gtest/gtest.h>

#include "jet/catalog.h"
#include "tests/jet/reader_support.h"

namespace {

using namespace readertest;
using jet::ColumnType;
using jet::ObjectKind;

// Checks how the reader describes the structure of a database against facts written into the
// tests. The usual path is to open a fixture, find an object by name, take its definition from
// table() and compare the fields; some tests then scan rows through that definition to show that
// it also decodes data. This lookup compares names exactly, unlike table(), and gives null when
// nothing matches. Its result points into the catalog of the database, so that database must stay
// open while the pointer is used.
const jet::CatalogEntry* Entry(const jet::Database& db, std::u16string_view name) {
  for (const auto& e : db.catalog())
    if (e.name == name) return &e;
  return nullptr;
}

TEST(ReaderCatalog, KindsOfQueryTestObjects) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/queryTestV2000.mdb");
  const auto db = OpenFixture(file);
  struct Case {
    std::u16string name;
    ObjectKind kind;
  };
  for (const Case& c : {Case{u"Table1", ObjectKind::UserTable}, Case{u"Table3", ObjectKind::UserTable},
                        Case{u"MSysObjects", ObjectKind::SystemTable}, Case{u"MSysQueries", ObjectKind::SystemTable},
                        Case{u"MSysAccessObjects", ObjectKind::SystemTable}, Case{u"SelectQuery", ObjectKind::Query},
                        Case{u"CrosstabQuery", ObjectKind::Query}, Case{u"DataDefinitionQuery", ObjectKind::Query},
                        Case{u"Tables", ObjectKind::Other}}) {
    // The assertion on null has to come before the kind is read through the pointer. The entry
    // named Tables is in the catalog too but is neither a table nor a query, hence Other.
    const auto* e = Entry(*db, c.name);
    ASSERT_NE(e, nullptr) << jet::ToUtf8(c.name);
    EXPECT_EQ(e->kind, c.kind) << jet::ToUtf8(c.name);
  }
  // Starting at 1 lets each entry be compared with the one before it, and a catalog of fewer than
  // two entries compares nothing. The strict comparison also rules out duplicate ids.
  for (std::size_t i = 1; i < db->catalog().size(); ++i)
    EXPECT_LT(db->catalog()[i - 1].id, db->catalog()[i].id) << "catalog in Id order";
  // UserTables keeps the order of the catalog, so this list is expected in Id order, not sorted by
  // name.
  EXPECT_EQ(UserTables(*db), (std::vector<std::u16string>{u"Table1", u"Table2", u"Table3"}));
  // System tables count as tables here, and the name is matched without regard to case. A query is
  // in the catalog but is not a table.
  EXPECT_TRUE(db->hasTable(u"msysobjects"));
  EXPECT_FALSE(db->hasTable(u"SelectQuery"));
  EXPECT_THROW(db->table(u"NoSuchTable"), jet::Error);
}

TEST(ReaderCatalog, KindFromTypeAndFlags) {
  EXPECT_EQ(jet::KindOf(1, 0), ObjectKind::UserTable);
  // The cast keeps the bit pattern of the top flag, which makes the signed argument negative.
  // Either this bit or 0x2 alone is enough to turn a type 1 object into a system table.
  EXPECT_EQ(jet::KindOf(1, static_cast<std::int32_t>(0x80000000u)), ObjectKind::SystemTable);
  EXPECT_EQ(jet::KindOf(1, 0x2), ObjectKind::SystemTable);
  EXPECT_EQ(jet::KindOf(4, 0), ObjectKind::LinkedOdbcTable);
  EXPECT_EQ(jet::KindOf(6, 0), ObjectKind::LinkedTable);
  EXPECT_EQ(jet::KindOf(5, 0x30), ObjectKind::Query);
  EXPECT_EQ(jet::KindOf(3, 0), ObjectKind::Other);
}

// Every table with a definition, system tables included, reads to the end; user tables
// have the row count their definition gives (Jet does not keep that count up to date for
// some system tables, e.g. MSysQueries and MSysACEs).
TEST(ReaderCatalog, EveryTableOfEveryFixtureReadsItsRowCount) {
  const auto fixtures = testsupport::Jet4Fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no jet4 fixtures (set TABULON_FIXTURES)";
  for (const auto& file : fixtures) {
    // The password is empty for all fixtures but the one protected file.
    const auto db = OpenFixture(file, FixturePassword(file));
    for (const auto& e : db->catalog()) {
      if (e.kind != ObjectKind::UserTable && e.kind != ObjectKind::SystemTable) continue;
      SCOPED_TRACE(file.filename().string() + " " + jet::ToUtf8(e.name));
      const auto table = db->table(e.name);
      std::uint32_t rows = 0;
      // Each row is read twice, once by the scan and once directly by its row id, and both ways
      // must give equal values.
      for (auto cursor = db->scan(*table); cursor->next();) {
        ++rows;
        const auto again = db->readRow(*table, cursor->rowId());
        // This stops the test before an empty optional would be dereferenced below.
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, cursor->row());
      }
      if (e.kind == ObjectKind::UserTable) {
        EXPECT_EQ(rows, table->rowCount);
      }
    }
  }
}

TEST(ReaderTableDef, ColumnTypesAndFlags) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/testV2000.mdb");
  const auto db = OpenFixture(file);
  const auto t = db->table(u"table1");  // names are case-insensitive
  EXPECT_EQ(t->name, u"Table1");
  std::vector<std::pair<std::u16string, ColumnType>> columns;
  for (const auto& c : t->columns) columns.emplace_back(c.name, c.type);
  EXPECT_EQ(columns, (std::vector<std::pair<std::u16string, ColumnType>>{
                         {u"A", ColumnType::Text}, {u"B", ColumnType::Text}, {u"C", ColumnType::Byte},
                         {u"D", ColumnType::Integer}, {u"E", ColumnType::Long}, {u"F", ColumnType::Double},
                         {u"G", ColumnType::DateTime}, {u"H", ColumnType::Currency}, {u"I", ColumnType::Boolean}}));
  EXPECT_EQ(t->column(u"a")->textChars(), 50);
  EXPECT_TRUE(t->column(u"A")->compressedUnicode);
  EXPECT_FALSE(t->column(u"B")->compressedUnicode);
  EXPECT_FALSE(t->column(u"A")->fixedLength);
  EXPECT_TRUE(t->column(u"E")->fixedLength);
  // Positions count from 0, so H, the eighth column, is at 7; an unknown name gives -1 rather than
  // an error.
  EXPECT_EQ(t->columnIndex(u"h"), 7);
  EXPECT_EQ(t->columnIndex(u"zz"), -1);
  // Column numbers also start at 0. Nothing is missing from this table, so number 8 is the ninth
  // column, I, at position 8; after a deletion the number and the position can differ.
  EXPECT_EQ(t->columnIndexByNumber(8), 8);
  EXPECT_EQ(t->rowCount, 2u);

  // Table2 has 89 columns: its definition continues on a second page.
  const auto wide = db->table(u"Table2");
  EXPECT_GE(wide->definitionPages.size(), 2u);
  // The size is asserted first because the next line indexes the last column directly.
  ASSERT_EQ(wide->columns.size(), 89u);
  EXPECT_EQ(wide->columns[88].name, u"column89");

  const auto guid = db->table(u"Table4");
  EXPECT_EQ(guid->column(u"data")->type, ColumnType::GUID);
  EXPECT_TRUE(db->table(u"Table3")->column(u"a")->autoNumber);
}

TEST(ReaderTableDef, DeletedColumnsAreLeftOut) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/delColTestV2000.mdb");
  const auto db = OpenFixture(file);
  const auto t = db->table(u"Table1");
  ASSERT_EQ(t->columns.size(), 4u);
  EXPECT_EQ(t->columns[0].name, u"id");
  EXPECT_EQ(t->columns[1].name, u"id2");
  EXPECT_EQ(t->columns[1].columnNumber, 2);  // number 1 belonged to the deleted column
  EXPECT_EQ(t->columns[2].name, u"data");
  EXPECT_EQ(t->columns[3].name, u"data2");
  // The maximum counts column numbers with their gaps, so it stays above the four columns that are
  // left.
  EXPECT_GT(t->maxColumns, t->columns.size());
  // The values must be found by stored column number, not by position in the list; otherwise the
  // gap left by the deleted column would shift what id2 and the columns after it show.
  EXPECT_EQ(DumpLines(*db, *t), (std::vector<std::string>{"0\t2\tfoo\tfoo2", "3\t5\tbar\tbar2"}));
}

TEST(ReaderTableDef, NumericPrecisionScaleAndValues) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/numericV2000.mdb");
  const auto db = OpenFixture(file);
  const auto t = db->table(u"test");
  const auto lines = DumpLines(*db, *t);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "some data\t1\t0\t0\t4\t-1\t1");
  for (const auto& c : t->columns)
    if (c.type == ColumnType::Numeric) {
      // The scale is the part of the digits that follows the decimal point, so it cannot exceed
      // the total.
      EXPECT_LE(c.scale, c.precision);
    }
}

TEST(ReaderTableDef, StoredPropertiesOfTablesAndColumns) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/testV2000.mdb");
  const auto db = OpenFixture(file);
  const auto t = db->table(u"Table1");
  // A Value compares its type as well as its content, so the number 2 held in a wider integer
  // would not be equal to this byte.
  EXPECT_EQ(t->properties.at(u"DefaultView"), jet::Value(std::uint8_t{2}));
  const auto& a = t->column(u"A")->properties;
  EXPECT_EQ(a.at(u"AllowZeroLength"), jet::Value(false));
  EXPECT_EQ(a.at(u"Required"), jet::Value(false));
  // The default is stored as expression text, so it is the string 0 even though column C holds
  // bytes.
  EXPECT_EQ(t->column(u"C")->properties.at(u"DefaultValue"), jet::Value(std::u16string(u"0")));
  EXPECT_EQ(t->column(u"H")->properties.at(u"Format"), jet::Value(std::u16string(u"$#,##0.00;($#,##0.00)")));

  // Required columns are not nullable.
  TABULON_REQUIRE_FIXTURE(users, "jet4/fixedTextTestV2000.mdb");
  const auto db2 = OpenFixture(users);
  const auto u = db2->table(u"users");
  EXPECT_FALSE(u->column(u"c_user_login")->nullable);
  EXPECT_EQ(u->column(u"c_user_login")->properties.at(u"Required"), jet::Value(true));
}

// The expected facts of one index. The flags are given in the order of the last line: true, true,
// false, true, false describes a primary key that is unique and required but neither ignores nulls
// nor belongs to a foreign key.
struct IndexExpect {
  std::u16string table, index;
  std::vector<std::pair<std::uint16_t, bool>> columns;  // (column number, ascending)
  bool primaryKey, unique, ignoreNulls, required, foreignKey;
};

// Finds each index by its exact name and compares its columns in key order, then its flags. A
// missing index ends this function at once, so the cases after it are not checked, while the
// calling test goes on.
void CheckIndexes(const jet::Database& db, const std::vector<IndexExpect>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(jet::ToUtf8(c.table) + "." + jet::ToUtf8(c.index));
    const auto t = db.table(c.table);
    // Points into the index list of t, so t has to stay in scope until the last check.
    const jet::IndexDef* found = nullptr;
    for (const auto& ix : t->indexes)
      if (ix.name == c.index) found = &ix;
    ASSERT_NE(found, nullptr);
    std::vector<std::pair<std::uint16_t, bool>> columns;
    for (const auto& col : found->columns) columns.emplace_back(col.columnNumber, col.ascending);
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(found->primaryKey, c.primaryKey);
    EXPECT_EQ(found->unique, c.unique);
    EXPECT_EQ(found->ignoreNulls, c.ignoreNulls);
    EXPECT_EQ(found->required, c.required);
    EXPECT_EQ(found->foreignKey, c.foreignKey);
    // Page 0 holds the database header, so no index can start there.
    EXPECT_NE(found->firstPage, 0u);
  }
}

TEST(ReaderIndexDef, IndexesAndTheirFlags) {
  TABULON_REQUIRE_FIXTURE(props, "jet4/testIndexPropertiesV2000.mdb");
  TABULON_REQUIRE_FIXTURE(comp, "jet4/compIndexTestV2000.mdb");
  TABULON_REQUIRE_FIXTURE(big, "jet4/bigIndexTestV2000.mdb");
  TABULON_REQUIRE_FIXTURE(rel, "jet4/indexTestV2000.mdb");
  // The temporary database lives until the end of the whole call, which keeps the reference passed
  // to CheckIndexes valid.
  CheckIndexes(*OpenFixture(props),
               {{u"TableIgnoreNulls1", u"PrimaryKey", {{0, true}}, true, true, false, true, false},
                {u"TableIgnoreNulls1", u"DataIndex", {{1, true}}, false, false, true, false, false},
                {u"TableIgnoreNulls2", u"DataIndex", {{1, true}, {2, true}}, false, false, true, false, false},
                {u"TableUnique1_temp", u"DataIndex", {{1, true}}, false, true, false, false, false},
                {u"TableUnique2_temp", u"DataIndex", {{1, true}, {2, true}}, false, true, false, false, false}});
  // The false beside column number 0 expects a descending key.
  CheckIndexes(*OpenFixture(comp), {{u"Table1", u"CD_AGENTE", {{0, false}}, false, false, false, false, false}});
  CheckIndexes(*OpenFixture(big), {{u"Table1", u"col1", {{4, true}}, false, false, false, false, false}});
  // This index has the name of the relationship between the two tables and sits in Table1, the
  // side that holds the foreign key.
  CheckIndexes(*OpenFixture(rel), {{u"Table1", u"Table2Table1", {{2, true}}, false, false, false, false, true}});
}

TEST(ReaderRelationships, FromMSysRelationships) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/indexTestV2000.mdb");
  const auto db = OpenFixture(file);
  // The list is kept in a variable because r points into it.
  const auto all = db->relationships();
  const jet::Relationship* r = nullptr;
  for (const auto& x : all)
    if (x.name == u"Table2Table1") r = &x;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->table, u"Table1");
  EXPECT_EQ(r->referencedTable, u"Table2");
  ASSERT_EQ(r->columns.size(), 1u);
  const auto t1 = db->table(u"Table1");
  const auto t2 = db->table(u"Table2");
  // The first name of each pair belongs to the referring table and the second to the referenced
  // one. An unknown name would give -1, so 0 or more shows that the column exists in its own
  // table.
  EXPECT_GE(t1->columnIndex(r->columns[0].first), 0);
  EXPECT_GE(t2->columnIndex(r->columns[0].second), 0);
}

}  // namespace
