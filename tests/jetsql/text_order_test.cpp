// Text in Jet SQL compares in the General sort order, through the same keys as the
// indexes: ORDER BY gives an index's order; comparisons, Min/Max, GROUP BY, DISTINCT
// and joins weigh letters before accents and ignore letter case; an indexed lookup
// finds what a scan finds.
#include <gtest/gtest.h>

#include "jet/text_codec.h"
#include "sql_test_util.h"
#include "tests/jet/reader_support.h"
#include "tests/jet/writer_support.h"

using namespace jetsqltest;

namespace {

struct Case {
  const char* sql;
  const char* rows;
};

// Words with accents, apostrophes, hyphens, digits and case variants, in an indexed column.
const char* const kWords[] = {
    "co-op", "cook", "Äpfel", "apple", "Azur", "b's", "bat", "easy", "Éclair", "fun", "APPLE", "Apple",
    "10", "9", "2nd", "a1", "a-1", "résumé", "resume", "Resume", "naïve", "naive", "o'clock", "oclock",
    "Zürich", "Århus", "Île-de-France", "zebra", "Œuvre", "Straße", "strasse", "Ærø", "x y", "x-y", "xy",
};

class TextOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = writertest::NewDatabaseFile(dir_, "words.mdb");
    db_ = jet::Database::Open(file_, {});
    jet::NewTable t;
    t.name = u"Words";
    t.columns = {writertest::Column(u"ID", jet::ColumnType::Long), writertest::Column(u"W", jet::ColumnType::Text, 50)};
    t.indexes = {jet::NewIndex{u"ByW", {{u"W", true}}, false, false, false, false}};
    db_->createTable(t);
    std::int32_t id = 0;
    for (const char* w : kWords) db_->insert(u"Words", {id++, U(w)});
    engine_ = std::make_unique<jet::sql::Engine>(*db_);
  }

  testsupport::TempDir dir_;
  std::filesystem::path file_;
  std::unique_ptr<jet::Database> db_;
  std::unique_ptr<jet::sql::Engine> engine_;
};

TEST_F(TextOrder, OrderByIsTheOrderOfTheIndex) {
  const auto t = db_->table(u"Words");
  std::string byIndex;
  for (const jet::RowId& id : db_->seek(*t, t->indexes.at(0), {})) {
    const auto row = db_->readRow(*t, id);
    byIndex += (byIndex.empty() ? "" : "|") + std::to_string(std::get<std::int32_t>(row->at(0)));
  }
  EXPECT_EQ(Rows(*engine_, "SELECT ID FROM Words ORDER BY W, ID"), byIndex);
  EXPECT_EQ(Rows(*engine_, "SELECT W FROM Words WHERE ID < 10 ORDER BY W"),
            "Äpfel|apple|Azur|bat|b's|cook|co-op|easy|Éclair|fun");
}

TEST_F(TextOrder, ComparisonsGroupingAndJoins) {
  const Case cases[] = {
      {"SELECT W FROM Words WHERE ID < 10 AND W < 'f' AND W >= 'e' ORDER BY W", "easy|Éclair"},
      {"SELECT Count(*) FROM Words WHERE W > 'Zürich'", "0"},
      {"SELECT W FROM Words WHERE W = 'APPLE' ORDER BY ID", "apple|APPLE|Apple"},
      {"SELECT Min(W), Max(W) FROM Words WHERE ID < 10", "Äpfel\tfun"},
      {"SELECT Count(*) FROM (SELECT W FROM Words GROUP BY W)", "31"},
      {"SELECT Count(*) FROM (SELECT DISTINCT W FROM Words)", "31"},
      {"SELECT Count(*) FROM (SELECT DISTINCT W & '' FROM Words)", "31"},
      {"SELECT Count(*) FROM Words AS a INNER JOIN Words AS b ON a.W = b.W WHERE a.W = 'apple'", "9"},
      {"SELECT StrComp('Äpfel', 'apple')", "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Rows(*engine_, c.sql), c.rows);
  }
}

// Text ranges read the table through its index, as equalities do.
TEST_F(TextOrder, TextRangesSeek) {
  bool indexed = false;
  for (const std::string& line : engine_->plan(U("SELECT ID FROM Words WHERE W >= 'b' AND W < 'c'")))
    indexed = indexed || line.find("ByW") != std::string::npos;
  EXPECT_TRUE(indexed);
  EXPECT_EQ(Rows(*engine_, "SELECT W FROM Words WHERE W >= 'b' AND W < 'c' ORDER BY W"), "bat|b's");
}

std::string Quoted(std::u16string_view text) {
  std::u16string out = u"'";
  for (char16_t c : text) out += c == u'\'' ? u"''" : std::u16string(1, c);
  return jet::ToUtf8(out + u"'");
}

// Every value of every indexed text column of every fixture: the lookup through the
// index finds the rows a scan finds.
TEST(TextLookups, IndexedLookupsEqualScansOnEveryFixture) {
  if (testsupport::Jet4Fixtures().empty()) GTEST_SKIP() << "no jet4 fixtures (set TABULON_FIXTURES)";
  int lookups = 0;
  for (const auto& file : testsupport::Jet4Fixtures()) {
    const auto db = readertest::OpenFixture(file, readertest::FixturePassword(file));
    jet::sql::Engine engine(*db);
    for (const auto& name : readertest::UserTables(*db)) {
      const auto t = db->table(name);
      for (const auto& ix : t->indexes) {
        const int col = t->columnIndexByNumber(ix.columns.at(0).columnNumber);
        if (col < 0 || t->columns[std::size_t(col)].type != jet::ColumnType::Text) continue;
        const std::string table = "[" + jet::ToUtf8(name) + "]", column = "[" + jet::ToUtf8(t->columns[std::size_t(col)].name) + "]";
        for (auto cursor = db->scan(*t); cursor->next();) {
          const auto* value = std::get_if<std::u16string>(&cursor->row()[std::size_t(col)]);
          if (!value) continue;
          SCOPED_TRACE(file.filename().string() + " " + table + "." + column + " = " + jet::ToUtf8(*value));
          const std::string count = "SELECT Count(*) FROM " + table + " WHERE " + column;
          EXPECT_EQ(Rows(engine, count + " = " + Quoted(*value)), Rows(engine, count + " & '' = " + Quoted(*value)));
          ++lookups;
        }
      }
    }
  }
  EXPECT_GT(lookups, 0);
}

}  // namespace
