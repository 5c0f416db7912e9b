// Writing Access 2007-2019 (ACE) files: index keys equal to the entries Access wrote in
// every fixture (both editions of the General sort order), rows in many scripts
// written into copies of every fixture and read back by our checker, mdbtools and
// mdb-reader, complex columns kept read-only, calculated columns computed.
//
// calcFieldTestV2010 comes with a table definition counting 3 rows for the 4 its pages
// hold (both readers read 4); the checker's word on that count is left aside for it.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/sql/engine.h"
#include "jet/text_codec.h"
#include "jet/write/checker.h"
#include "tests/jet/ace_oracles.h"
#include "tests/jet/reader_support.h"

namespace {

using namespace readertest;

// Checker problems, but for the stale row count the named fixture came with.
std::vector<std::string> Problems(const std::filesystem::path& file, bool staleCount) {
  std::vector<std::string> out;
  for (auto& p : jet::write::CheckDatabase(file).problems)
    if (!(staleCount && p.find("definition counts") != std::string::npos)) out.push_back(p);
  return out;
}

bool StaleCount(const std::filesystem::path& fixture) { return fixture.filename() == "calcFieldTestV2010.accdb"; }

std::unique_ptr<jet::Database> OpenForWriting(const std::filesystem::path& file) {
  jet::Database::OpenOptions options;
  auto db = jet::Database::Open(file, options);
  EXPECT_FALSE(db->readOnly());
  return db;
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every index entry of every ACE fixture, text of both editions of the General sort
// order among them, Large Number, Date/Time Extended and complex keys too: the checker
// builds each row's key and finds the entry Access wrote.
TEST(AceWriter, EveryIndexEntryAccessWroteIsOurKeyForItsRow) {
  const auto fixtures = testsupport::AceFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no ace fixtures (set TABULON_FIXTURES)";
  std::set<jet::TextKeyOrder> editions;
  for (const auto& file : fixtures) {
    if (Encrypted(file)) continue;
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(Problems(file, StaleCount(file)), std::vector<std::string>{});
    const auto db = OpenFixture(file);
    ASSERT_TRUE(db->textKeyOrder().has_value());
    editions.insert(*db->textKeyOrder());
  }
  EXPECT_EQ(editions.size(), 2u) << "fixtures of both editions of the General sort order";
}

// Texts of many scripts, each row's text differing so unique indexes take them.
const std::u16string kScripts[] = {
    u"\u6F22\u5B57\u304B\u306A\u30AB\u30CA",  // CJK and kana
    u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629",  // Arabic
    u"\u05E2\u05D1\u05E8\u05D9\u05EA",  // Hebrew
    u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22",  // Thai
    u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC",  // Greek
    u"smile \U0001F600 \u0928\u092E\u0938\u094D\u0924\u0947",  // emoji (a surrogate pair) and Devanagari
    u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439 \u00C9t\u00E9 co-op",  // Cyrillic, accents, a hyphen
};

// A value for column `c` in row `i` of the written rows; null where the engine gives
// the value (autonumbers, complex and calculated columns) or the kind is kept as bytes.
jet::Value ValueFor(const jet::ColumnDef& c, int i) {
  using jet::ColumnType;
  if (c.autoNumber || c.autoGuid || c.calculated || jet::ColumnKindName(c) == "Unsupported") return {};
  std::u16string text = kScripts[std::size_t(i) % std::size(kScripts)] + u" " + jet::FromUtf8(std::to_string(i));
  switch (c.type) {
    case ColumnType::Text:
      if (c.fixedLength) return std::u16string(std::min<std::size_t>(std::size_t(c.textChars()), 3), u'\u00C5');
      return text.substr(0, std::size_t(c.textChars()));
    case ColumnType::Memo: return text + u" " + text;
    case ColumnType::Boolean: return i % 2 == 0;
    case ColumnType::Byte: return std::uint8_t(i + 7);
    case ColumnType::Integer: return std::int16_t(1000 + i);
    case ColumnType::Long: return std::int32_t(500000 + i);
    case ColumnType::Currency: return jet::Currency{std::int64_t(12345678) + i};
    case ColumnType::Single: return float(i) + 0.5f;
    case ColumnType::Double: return double(i) * 3.25;
    case ColumnType::DateTime: return jet::DateTime{45000.5 + i};
    case ColumnType::GUID: {
      jet::Guid g;
      for (std::size_t k = 0; k < 16; ++k) g.bytes[k] = std::uint8_t(i * 11 + int(k));
      return g;
    }
    case ColumnType::Numeric: {
      jet::Numeric n;
      n.magnitude = 12345 + unsigned(i);
      n.scale = std::min<std::uint8_t>(c.scale, 2);
      n.precision = c.precision;
      n.negative = i % 2 == 1;
      return n;
    }
    case ColumnType::BigInt: {
      jet::Numeric n;
      n.magnitude = 9000000000000000000ull + unsigned(i);
      n.negative = i % 2 == 1;
      n.precision = 19;
      return n;
    }
    case ColumnType::ExtendedDateTime: return jet::FromUtf8("2024-02-29 12:34:5" + std::to_string(i % 10) + ".1234567");
    case ColumnType::Binary:
      if (c.fixedLength) return jet::Bytes(c.length, std::uint8_t(i));
      return jet::Bytes{std::uint8_t(i), 0xFE, 0x01};
    case ColumnType::OLE: return jet::Bytes(300, std::uint8_t(i));
    case ColumnType::Complex: return {};
  }
  return {};
}

// Every table of every ACE fixture takes new rows in many scripts, an update of one of
// them and the removal of another (and of a row Access wrote, where nothing keeps it);
// the copy then passes our checker and reads as mdb-export and mdb-reader read it.
TEST(AceWriter, RowsInManyScriptsOnEveryFixtureReadBackEverywhere) {
  const auto fixtures = testsupport::AceFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no ace fixtures (set TABULON_FIXTURES)";
  const bool mdbtools = testsupport::HaveProgram("mdb-export");
  const bool mdbReader = testsupport::HaveProgram("node") &&
                         std::filesystem::exists(testsupport::SourceDir() / "tests/node/node_modules/mdb-reader");
  int written = 0;
  for (const auto& fixture : fixtures) {
    if (Encrypted(fixture)) continue;
    SCOPED_TRACE(fixture.filename().string());
    testsupport::TempDir dir;
    const auto file = dir.copy(fixture);
    {
      const auto db = OpenForWriting(file);
      for (const auto& name : UserTables(*db)) {
        SCOPED_TRACE(jet::ToUtf8(name));
        const auto table = db->table(name);
        std::vector<jet::RowId> original;
        for (auto cursor = db->scan(*table); cursor->next();) original.push_back(cursor->rowId());
        // Columns naming a parent row stay null (a relationship would want the parent).
        std::set<std::u16string> childColumns;
        for (const auto& r : db->relationships())
          if (jet::FoldName(r.table) == jet::FoldName(name))
            for (const auto& [column, referenced] : r.columns) childColumns.insert(jet::FoldName(column));
        auto rowOf = [&](int i) {
          std::vector<jet::Value> row;
          for (const auto& c : table->columns)
            row.push_back(childColumns.count(jet::FoldName(c.name)) ? jet::Value{} : ValueFor(c, i));
          return row;
        };
        std::vector<jet::RowId> added;
        for (int i = 0; i < int(std::size(kScripts)); ++i) added.push_back(db->insert(name, rowOf(i)));
        const std::vector<jet::Value> changed = rowOf(100);
        db->update(name, added[1], changed);
        db->remove(name, added[0]);
        if (!original.empty()) {
          try {
            db->remove(name, original.front());
          } catch (const jet::ConstraintError&) {
            // complex values or a relationship keep it: said, and the rest goes on
          }
        }
        ++written;
      }
    }
    EXPECT_EQ(Problems(file, StaleCount(fixture)), std::vector<std::string>{});
    if (mdbtools) ExpectTablesMatchMdbExport(file);
    std::set<std::string> kinds;
    if (mdbReader) ExpectTablesMatchMdbReader(file, kinds);
  }
  EXPECT_GT(written, 20);
}

// A written 2010-order file seeks its text indexes: each row's key finds that row.
TEST(AceWriter, TextIndexesOfTheNewerSortOrderSeekRowsWritten) {
  TABULON_REQUIRE_FIXTURE(fixture, "ace/testEmoticonsV2010.accdb");
  testsupport::TempDir dir;
  const auto db = OpenForWriting(dir.copy(fixture));
  ASSERT_EQ(db->textKeyOrder(), jet::TextKeyOrder::General2010);
  for (const auto& name : UserTables(*db)) {
    const auto table = db->table(name);
    for (int i = 0; i < int(std::size(kScripts)); ++i) {
      std::vector<jet::Value> row;
      for (const auto& c : table->columns) row.push_back(ValueFor(c, i));
      db->insert(name, row);
    }
    int sought = 0;
    for (const auto& index : table->indexes) {
      if (!table->ordersText(index)) continue;
      for (auto cursor = db->scan(*table); cursor->next();) {
        std::vector<jet::Value> key;
        for (const auto& ic : index.columns) key.push_back(cursor->row().at(std::size_t(table->columnIndexByNumber(ic.columnNumber))));
        const auto ids = db->seek(*table, index, {key, true, key, true});
        EXPECT_NE(std::find(ids.begin(), ids.end(), cursor->rowId()), ids.end());
        ++sought;
      }
    }
    EXPECT_GT(sought, 0) << jet::ToUtf8(name);
  }
}

// Attachments, multi-value lists and version histories are read-only: a change to one
// is refused naming the column and leaves the file as it was; the other columns of the
// same row change; a new row gets a key with no values.
TEST(AceWriter, ComplexColumnsStayReadOnlyAndTheRestOfTheRowChanges) {
  TABULON_REQUIRE_FIXTURE(fixture, "ace/complexDataTestV2010.accdb");
  testsupport::TempDir dir;
  const auto file = dir.copy(fixture);
  const std::string before = FileText(file);
  const auto db = OpenForWriting(file);
  const auto table = db->table(u"Table1");
  const int attachments = table->columnIndex(u"attach-data"), multi = table->columnIndex(u"multi-value-data");
  const int id = table->columnIndex(u"id");
  ASSERT_GE(attachments, 0);
  ASSERT_GE(multi, 0);
  jet::RowId row2{};
  std::vector<jet::Value> values;
  for (auto cursor = db->scan(*table); cursor->next();)
    if (cursor->row().at(std::size_t(id)) == jet::Value(std::u16string(u"row2"))) {
      row2 = cursor->rowId();
      values = cursor->row();
    }
  ASSERT_FALSE(values.empty());
  for (int column : {attachments, multi}) {
    auto changed = values;
    changed[std::size_t(column)] = std::u16string(u"other.txt");
    try {
      db->update(u"Table1", row2, changed);
      ADD_FAILURE() << "a complex value was changed";
    } catch (const jet::ConstraintError& e) {
      EXPECT_NE(std::string(e.what()).find(jet::ToUtf8(table->columns[std::size_t(column)].name)), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(db->remove(u"Table1", row2), jet::ConstraintError);
  EXPECT_EQ(FileText(file), before);

  auto renamed = values;
  renamed[std::size_t(id)] = std::u16string(u"\u884C2 \u05E9\u05D5\u05E8\u05D4");
  db->update(u"Table1", row2, renamed);
  EXPECT_EQ(db->readRow(*table, row2), std::optional(renamed));
  std::vector<jet::Value> fresh(table->columns.size());
  fresh[std::size_t(id)] = std::u16string(u"row5 \u0E41\u0E16\u0E27");
  const auto added = db->insert(u"Table1", fresh);
  const auto read = db->readRow(*table, added);
  ASSERT_TRUE(read);
  EXPECT_TRUE(jet::IsNull(read->at(std::size_t(attachments))));
  EXPECT_EQ(Problems(file, false), std::vector<std::string>{});
}

// Calculated columns take the results of their expressions when a row changes, also
// the ones naming another calculated column, in their result types.
TEST(AceWriter, CalculatedColumnsAreComputedWhenARowChanges) {
  TABULON_REQUIRE_FIXTURE(fixture, "ace/calcFieldTestV2010.accdb");
  testsupport::TempDir dir;
  const auto file = dir.copy(fixture);
  {
    const auto db = OpenForWriting(file);
    jet::sql::Engine engine(*db);
    engine.execute(u"UPDATE Table1 SET FirstName = '\u0411\u0440\u044E\u0441', Salary = 2000000 WHERE ID = 1");
    engine.execute(u"INSERT INTO Table1 (FirstName, LastName, City, Salary, Popularity, DecimalTest) "
                   u"VALUES ('\u674E', '\u5C0F\u9F8D', '\u9999\u6E2F', 5000, 1.5, 2.25)");
  }
  EXPECT_EQ(Problems(file, true), std::vector<std::string>{});
  const auto db = OpenFixture(file);
  jet::sql::Engine engine(*db);
  auto rs = engine.query(
      u"SELECT LastFirst, LastFirstLen, MonthlySalary, IsRich, AllNames FROM Table1 WHERE ID IN (1, 5) ORDER BY ID");
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->row().at(0), jet::Value(std::u16string(u"Wayne, \u0411\u0440\u044E\u0441")));
  EXPECT_EQ(rs->row().at(1), jet::Value(std::int32_t(11)));
  EXPECT_EQ(rs->row().at(2), jet::Value(jet::Currency{1666666667}));
  EXPECT_EQ(rs->row().at(3), jet::Value(true));
  EXPECT_EQ(rs->row().at(4), jet::Value(std::u16string(u"Wayne, \u0411\u0440\u044E\u0441=Wayne, \u0411\u0440\u044E\u0441")));
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->row().at(0), jet::Value(std::u16string(u"\u5C0F\u9F8D, \u674E")));
  EXPECT_EQ(rs->row().at(1), jet::Value(std::int32_t(5)));
  EXPECT_EQ(rs->row().at(3), jet::Value(false));
}

}  // namespace

namespace {

// A new ".accdb" is an Access 2016 file in the newer General sort order; it takes DDL
// and rows in many scripts, passes our checker and opens in mdbtools and mdb-reader.
TEST(AceWriter, CreateMakesAnAccess2016FileTheOtherReadersOpen) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "New.ACCDB";
  jet::Database::Create(file, u";LANGID=0x0409;CP=1252;COUNTRY=0");
  {
    const auto db = OpenForWriting(file);
    EXPECT_EQ(db->textKeyOrder(), jet::TextKeyOrder::General2010);
    jet::sql::Engine engine(*db);
    engine.execute(u"CREATE TABLE Goods (ID COUNTER PRIMARY KEY, Name TEXT(60) NOT NULL, Price CURRENCY, Notes MEMO)");
    engine.execute(u"CREATE UNIQUE INDEX ByName ON Goods (Name)");
    const auto table = db->table(u"Goods");
    for (int i = 0; i < int(std::size(kScripts)); ++i) {
      std::vector<jet::Value> row;
      for (const auto& c : table->columns) row.push_back(ValueFor(c, i));
      db->insert(u"Goods", row);
    }
  }
  EXPECT_EQ(Problems(file, false), std::vector<std::string>{});
  if (testsupport::HaveProgram("mdb-ver")) {
    const auto version = testsupport::RunCommand("mdb-ver " + ShellQuote(file.string()));
    EXPECT_EQ(version.out, "ACE16\n");
  }
  if (testsupport::HaveProgram("mdb-export")) EXPECT_EQ(ExpectTablesMatchMdbExport(file), 1);
  std::set<std::string> kinds;
  if (testsupport::HaveProgram("node") &&
      std::filesystem::exists(testsupport::SourceDir() / "tests/node/node_modules/mdb-reader"))
    ExpectTablesMatchMdbReader(file, kinds);
  EXPECT_TRUE(kinds.count("Text"));
}

}  // namespace
