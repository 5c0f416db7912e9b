// Text in Jet SQL compares in the General sort order, through the same keys as the
// indexes: ORDER BY gives an index's order; comparisons, Min/Max, GROUP BY, DISTINCT
// and joins weigh letters before accents and ignore letter case; an indexed lookup
// finds what a scan finds. A file of the Access 2010 edition (a new .accdb, and the
// Access-made ones) orders its texts in that edition.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <sstream>

#include "jet/general_text_key.h"
#include "jet/text_codec.h"
#include "jet/text_key_order.h"
#include "tests/jet/ace_oracles.h"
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

// The IDs of the rows of Words in the order of index ByW.
std::string IndexOrder(const jet::Database& db) {
  const auto t = db.table(u"Words");
  std::string ids;
  for (const jet::RowId& id : db.seek(*t, t->indexes.at(0), {}))
    ids += (ids.empty() ? "" : "|") + std::to_string(std::get<std::int32_t>(db.readRow(*t, id)->at(0)));
  return ids;
}

class WordsTable : public ::testing::Test {
 protected:
  // Makes table Words (ID Long, W Text(50) with index ByW) in the database at `file`,
  // holding `words` with IDs from 0.
  void Open(const std::filesystem::path& file, std::span<const char* const> words) {
    db_ = jet::Database::Open(file, {});
    jet::NewTable t;
    t.name = u"Words";
    t.columns = {writertest::Column(u"ID", jet::ColumnType::Long), writertest::Column(u"W", jet::ColumnType::Text, 50)};
    t.indexes = {jet::NewIndex{u"ByW", {{u"W", true}}, false, false, false, false}};
    db_->createTable(t);
    std::int32_t id = 0;
    for (const char* w : words) db_->insert(u"Words", {id++, U(w)});
    engine_ = std::make_unique<jet::sql::Engine>(*db_);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<jet::Database> db_;
  std::unique_ptr<jet::sql::Engine> engine_;
};

class TextOrder : public WordsTable {
 protected:
  void SetUp() override { Open(writertest::NewDatabaseFile(dir_, "words.mdb"), kWords); }
};

TEST_F(TextOrder, OrderByIsTheOrderOfTheIndex) {
  EXPECT_EQ(Rows(*engine_, "SELECT ID FROM Words ORDER BY W, ID"), IndexOrder(*db_));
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

// Words of many scripts whose places differ between the two editions: Hangul before
// the ideographs, CJK Extension A and compatibility ideographs after them, Georgian,
// Ethiopic, Cherokee, Yi, Mongolian, Tibetan and Khmer among the alphabets, private
// use characters; with Latin, Greek, Cyrillic, Hebrew, Arabic, Indic, Thai, kana and
// emoji beside them.
const char* const kWords2010[] = {
    "漢字", "一二三", "中文", "㐀㐁", "䶵", "豈", "敏", "한국어", "한글", "カタカナ", "ひらがな", "ｶﾀｶﾅ",
    "ქართული", "ትግርኛ", "ᏣᎳᎩ", "ꆈꌠ", "ᠮᠣᠩᠭᠣᠯ", "བོད་ཡིག", "ខ្មែរ", "\uE000\uE001", "עברית", "العربية",
    "हिन्दी", "தமிழ்", "ไทย", "Ελληνικά", "Русский", "Zürich", "apple", "Apple", "co-op", "😀 smile", "42",
};

// "a|b|c" as "c|b|a".
std::string Reversed(const std::string& rows) {
  std::vector<std::string> parts;
  std::stringstream in(rows);
  for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += (out.empty() ? "" : "|") + *it;
  return out;
}

// A new .accdb: the General order of Access 2010 and later.
class TextOrder2010 : public WordsTable {
 protected:
  void SetUp() override {
    jet::Database::Create(dir_.path() / "words.accdb");
    Open(dir_.path() / "words.accdb", kWords2010);
  }
};

TEST_F(TextOrder2010, OrderByIsTheOrderOfTheIndex) {
  ASSERT_EQ(db_->textKeyOrder(), jet::TextKeyOrder::General2010);
  EXPECT_TRUE(db_->encodesTextKeys());
  const std::string byIndex = IndexOrder(*db_);
  EXPECT_EQ(Rows(*engine_, "SELECT ID FROM Words ORDER BY W, ID"), byIndex);
  // Descending, without the texts that tie with others (Apple, half-width katakana).
  EXPECT_EQ(Reversed(Rows(*engine_, "SELECT ID FROM Words WHERE ID NOT IN (11, 29) ORDER BY W DESC")),
            Rows(*engine_, "SELECT ID FROM Words WHERE ID NOT IN (11, 29) ORDER BY W"));

  // The order of the Access 2000-2007 edition is another one for these words.
  std::vector<std::int32_t> ids(std::size(kWords2010));
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = std::int32_t(i);
  std::stable_sort(ids.begin(), ids.end(), [](std::int32_t a, std::int32_t b) {
    return jet::CompareGeneralText(U(kWords2010[a]), U(kWords2010[b])) < 0;
  });
  std::string byEdition2000;
  for (std::int32_t id : ids) byEdition2000 += (byEdition2000.empty() ? "" : "|") + std::to_string(id);
  EXPECT_NE(byEdition2000, byIndex);
}

TEST_F(TextOrder2010, ComparisonsGroupingAndMinMaxFollowTheIndex) {
  const std::string byIndex = IndexOrder(*db_);
  const std::string first = byIndex.substr(0, byIndex.find('|')), last = byIndex.substr(byIndex.rfind('|') + 1);
  EXPECT_EQ(Rows(*engine_, "SELECT Min(W) FROM Words"), Rows(*engine_, "SELECT W FROM Words WHERE ID = " + first));
  EXPECT_EQ(Rows(*engine_, "SELECT Max(W) FROM Words"), Rows(*engine_, "SELECT W FROM Words WHERE ID = " + last));
  // apple and Apple are one group, full- and half-width katakana another.
  EXPECT_EQ(Rows(*engine_, "SELECT Count(*) FROM (SELECT W FROM Words GROUP BY W)"), std::to_string(std::size(kWords2010) - 2));
  EXPECT_EQ(Rows(*engine_, "SELECT ID FROM Words WHERE W = 'ｶﾀｶﾅ' ORDER BY ID"), "9|11");
  EXPECT_EQ(Rows(*engine_, "SELECT StrComp('한글', '一'), StrComp('㐀', '一'), StrComp('ქართული', 'עברית')"), "-1\t1\t-1");
  EXPECT_EQ(Rows(*engine_, "SELECT W FROM Words WHERE W >= '한' AND W < '一' ORDER BY W"), "한국어|한글");
}

// Ranges between any two of the words (and bounds no row holds, one longer than a
// key) seek the index and give the rows a scan gives.
TEST_F(TextOrder2010, TextRangesSeekAndEqualScans) {
  std::vector<std::string> bounds(std::begin(kWords2010), std::end(kWords2010));
  bounds.insert(bounds.end(), {"", "a", "ㄅ", "䷀", "\uF8FF", "\uFFFD"});
  std::string longer;  // beyond the 255 characters of a key: checked on the rows
  for (int i = 0; i < 300; ++i) longer += "한";
  bounds.push_back(longer);
  bool indexed = false;
  for (const std::string& line : engine_->plan(U("SELECT ID FROM Words WHERE W >= '한' AND W < '漢'")))
    indexed = indexed || line.find("ByW") != std::string::npos;
  EXPECT_TRUE(indexed);
  for (std::size_t i = 0; i < bounds.size(); ++i)
    for (std::size_t k = 0; k < bounds.size(); k += 3) {
      const std::string lo = Quoted(U(bounds[i])), hi = Quoted(U(bounds[k]));
      SCOPED_TRACE(bounds[i] + " .. " + bounds[k]);
      EXPECT_EQ(Rows(*engine_, "SELECT ID FROM Words WHERE W >= " + lo + " AND W < " + hi + " ORDER BY ID"),
                Rows(*engine_, "SELECT ID FROM Words WHERE W & '' >= " + lo + " AND W & '' < " + hi + " ORDER BY ID"));
      EXPECT_EQ(Rows(*engine_, "SELECT Count(*) FROM Words WHERE W > " + lo),
                Rows(*engine_, "SELECT Count(*) FROM Words WHERE W & '' > " + lo));
    }
}

// In the Access-made files of every text key order (Access 97's, both editions of the
// General order), ORDER BY on a text column gives the order of the entries Access wrote
// into its index, and lookups through the index find what scans find.
TEST(TextLookups, AccessMadeFilesOrderAsTheirIndexes) {
  std::set<jet::TextKeyOrder> orders;
  std::vector<std::filesystem::path> files = testsupport::AceFixtures();
  for (const auto& more : {testsupport::Jet3Fixtures(), testsupport::Jet4Fixtures()}) files.insert(files.end(), more.begin(), more.end());
  for (const auto& file : files) {
    if (readertest::Encrypted(file)) continue;
    const auto db = readertest::OpenFixture(file, readertest::FixturePassword(file));
    if (!db->textKeyOrder()) continue;
    const jet::TextKeyOrder order = *db->textKeyOrder();
    jet::sql::Engine engine(*db);
    for (const auto& name : readertest::UserTables(*db)) {
      const auto t = db->table(name);
      for (const auto& ix : t->indexes) {
        const int col = t->columnIndexByNumber(ix.columns.at(0).columnNumber);
        if (col < 0 || t->columns[std::size_t(col)].type != jet::ColumnType::Text || !ix.columns.at(0).ascending) continue;
        const std::string table = "[" + jet::ToUtf8(name) + "]", column = "[" + jet::ToUtf8(t->columns[std::size_t(col)].name) + "]";
        SCOPED_TRACE(file.filename().string() + " " + table + "." + column);
        std::vector<std::u16string> byIndex;
        for (const jet::RowId& id : db->seek(*t, ix, {})) {
          const auto row = db->readRow(*t, id);
          if (const auto* v = std::get_if<std::u16string>(&row->at(std::size_t(col)))) byIndex.push_back(*v);
        }
        std::vector<std::u16string> byOrder;
        for (auto rs = engine.query(U("SELECT " + column + " FROM " + table + " WHERE " + column + " IS NOT NULL ORDER BY " + column));
             rs->next();)
          byOrder.push_back(std::get<std::u16string>(rs->row().at(0)));
        ASSERT_EQ(byOrder.size(), byIndex.size());
        for (std::size_t i = 0; i < byOrder.size(); ++i)
          EXPECT_EQ(jet::CompareTexts(byOrder[i], byIndex[i], order), 0)
              << i << ": " << jet::ToUtf8(byOrder[i]) << " | " << jet::ToUtf8(byIndex[i]);
        for (const auto& value : byIndex) {
          const std::string count = "SELECT Count(*) FROM " + table + " WHERE " + column;
          EXPECT_EQ(Rows(engine, count + " = " + Quoted(value)), Rows(engine, count + " & '' = " + Quoted(value)));
          EXPECT_EQ(Rows(engine, count + " >= " + Quoted(value)), Rows(engine, count + " & '' >= " + Quoted(value)));
        }
        orders.insert(order);
      }
    }
  }
  if (files.empty()) GTEST_SKIP() << "no fixtures (set TABULON_FIXTURES)";
  EXPECT_EQ(orders.size(), 3u) << "text indexes of Access 97, 2000-2007 and 2010 and later";
}

}  // namespace
