// Text that begins with U+FEFF: in UCS-2 its first bytes are FF FE, the bytes every
// reader takes for the compressed form, so the writer stores it compressed. It reads
// back whole in the engine, mdbtools and mdb-reader, in a Text column and in a Memo.
#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/text_codec.h"
#include "tests/jet/mdb_export_oracle.h"
#include "tests/jet/writer_support.h"
#include "tests/support/fixtures.h"

using namespace jet;

namespace {

// A value per script, each after U+FEFF: one-byte and two-byte runs, one alone, both
// mixed, surrogate pairs.
const std::vector<std::u16string>& MarkedValues() {
  static const std::vector<std::u16string> values = {
      u"\uFEFF",
      u"\uFEFFabc",
      u"\uFEFFcafé Ünïcödé",
      u"\uFEFF漢字かな",
      u"\uFEFFمرحبا بالعالم",
      u"\uFEFFשלום עולם",
      u"\uFEFFनमस्ते",
      u"\uFEFFสวัสดี",
      u"\uFEFFΑλφάβητο",
      u"\uFEFFПривет",
      u"\uFEFF😊 emoji 🎉",
      u"\uFEFFa中b文c\uFEFFd",
  };
  return values;
}

class MarkedText : public ::testing::Test {
 protected:
  void SetUp() override {
    file = writertest::NewDatabaseFile(dir, "marked.mdb");
    auto db = Database::Open(file, {});
    NewTable t;
    t.name = u"Marked";
    auto id = writertest::Column(u"ID", ColumnType::Long);
    t.columns = {id, writertest::Column(u"Title", ColumnType::Text, 100), writertest::Column(u"Body", ColumnType::Memo)};
    db->createTable(t);
    db->begin();
    for (std::size_t i = 0; i < MarkedValues().size(); ++i)
      db->insert(u"Marked", {std::int32_t(i), MarkedValues()[i], MarkedValues()[i]});
    db->commit();
  }
  // "id<TAB>title<TAB>body" per value, as the readers print them; mdbtools reads UCS-2
  // and prints each half of a surrogate pair as '?'.
  static std::vector<std::string> ExpectedLines(bool surrogatesAsQuestionMarks = false) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < MarkedValues().size(); ++i) {
      std::u16string value = MarkedValues()[i];
      if (surrogatesAsQuestionMarks)
        for (auto& c : value)
          if (c >= 0xD800 && c <= 0xDFFF) c = u'?';
      const std::string text = ToUtf8(value);
      lines.push_back(std::to_string(i) + "\t" + text + "\t" + text);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  testsupport::TempDir dir;
  std::filesystem::path file;
};

TEST_F(MarkedText, ReadsBackWhole) {
  auto db = Database::Open(file, {});
  const auto rows = writertest::ReadAll(*db, u"Marked");
  ASSERT_EQ(rows.size(), MarkedValues().size());
  for (const auto& row : rows) {
    const auto& expected = MarkedValues()[std::size_t(std::get<std::int32_t>(row[0]))];
    EXPECT_TRUE(row[1] == Value{expected}) << ToUtf8(expected);
    EXPECT_TRUE(row[2] == Value{expected}) << ToUtf8(expected);
  }
  db.reset();
  writertest::ExpectClean(file);
}

TEST_F(MarkedText, MdbtoolsReadsTheSameText) {
  TABULON_REQUIRE_PROGRAM("mdb-export");
  auto lines = readertest::MdbExportLines(file, "Marked");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, ExpectedLines(true));
}

TEST_F(MarkedText, MdbReaderReadsTheSameText) {
  TABULON_REQUIRE_MDB_READER();
  auto tables = readertest::MdbReaderTables(file);
  ASSERT_TRUE(tables.contains("Marked"));
  auto lines = tables["Marked"].lines;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, ExpectedLines());
}

// A character with a zero byte (U+4E00, U+0100, the low half of U+1F600) cannot stand
// in a two-byte run: such a value is refused by column, and the table keeps what it held.
TEST_F(MarkedText, ValueWithoutAStoredFormIsRefused) {
  auto db = Database::Open(file, {});
  for (const std::u16string& value : std::vector<std::u16string>{u"\uFEFF一", u"\uFEFFĀ", u"\uFEFF😀", std::u16string(u"\uFEFFa\0b", 4)}) {
    EXPECT_THROW(db->insert(u"Marked", {std::int32_t(100), value, Value{}}), ConstraintError) << ToUtf8(value);
    EXPECT_THROW(db->insert(u"Marked", {std::int32_t(100), Value{}, value}), ConstraintError) << ToUtf8(value);
  }
  EXPECT_EQ(writertest::ReadAll(*db, u"Marked").size(), MarkedValues().size());
  // Without the marker in front the same characters are plain UCS-2.
  db->insert(u"Marked", {std::int32_t(100), std::u16string(u"一Ā"), Value{}});
  EXPECT_EQ(writertest::ReadAll(*db, u"Marked").size(), MarkedValues().size() + 1);
}

}  // namespace
