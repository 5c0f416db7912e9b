// Updating a row keeps the stored Memo and OLE values the change leaves as they were:
// their LVAL rows stay where they are. A changed one is written anew and its old rows
// freed. Either way the file stays sound for the checker and mdbtools.
#include <gtest/gtest.h>

#include <cstring>

#include "jet/database.h"
#include "tests/jet/mdb_export_oracle.h"
#include "tests/jet/writer_support.h"
#include "tests/support/fixtures.h"

using namespace jet;

namespace {

constexpr std::size_t kPage = 4096;

// The long-value pages of a file ("LVAL" after the data page header) by number.
std::map<std::size_t, std::vector<std::uint8_t>> LongValuePages(const std::filesystem::path& file) {
  const auto bytes = writertest::FileBytes(file);
  std::map<std::size_t, std::vector<std::uint8_t>> pages;
  for (std::size_t at = kPage; at + kPage <= bytes.size(); at += kPage)
    if (bytes[at] == 0x01 && std::memcmp(&bytes[at + 4], "LVAL", 4) == 0)
      pages[at / kPage].assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + kPage));
  return pages;
}

class LongValueUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    file = writertest::NewDatabaseFile(dir, "notes.mdb");
    auto db = Database::Open(file, {});
    NewTable t;
    t.name = u"Notes";
    t.columns = {writertest::Column(u"ID", ColumnType::Long), writertest::Column(u"Title", ColumnType::Text, 50),
                 writertest::Column(u"Long", ColumnType::Memo), writertest::Column(u"Short", ColumnType::Memo),
                 writertest::Column(u"Blob", ColumnType::OLE)};
    db->createTable(t);
    db->insert(u"Notes", Row(u"первая"));
    // A neighbour whose values share the LVAL pages, so that rows written or freed show.
    auto second = Row(u"соседняя");
    second[0] = std::int32_t(2);
    db->insert(u"Notes", second);
  }
  // A memo over one LVAL row (a chain), one in a single LVAL row, an OLE value in one.
  static std::vector<Value> Row(std::u16string title) {
    std::u16string chain;
    for (int i = 0; i < 900; ++i) chain += u"行 " + std::u16string(1, char16_t(u'A' + i % 26)) + u" Ωמ ";
    return {std::int32_t(1), std::move(title), chain, std::u16string(1500, u'ж'), Bytes(3000, 0xA5)};
  }
  void Update(std::size_t column, Value value) {
    auto db = Database::Open(file, {});
    const auto def = db->table(u"Notes");
    auto cursor = db->scan(*def);
    ASSERT_TRUE(cursor->next());
    auto row = cursor->row();
    ASSERT_TRUE(row[0] == Value{std::int32_t(1)});
    row[column] = std::move(value);
    db->update(u"Notes", cursor->rowId(), row);
  }
  std::vector<Value> StoredRow() const {
    auto db = Database::Open(file, {});
    auto rows = writertest::ReadAll(*db, u"Notes");
    EXPECT_EQ(rows.size(), 2u);
    return rows.empty() ? std::vector<Value>{} : rows[0];
  }
  testsupport::TempDir dir;
  std::filesystem::path file;
};

TEST_F(LongValueUpdate, UnchangedValuesKeepTheirRows) {
  const auto before = LongValuePages(file);
  ASSERT_FALSE(before.empty());
  const auto size = std::filesystem::file_size(file);
  Update(1, std::u16string(u"вторая"));
  EXPECT_EQ(LongValuePages(file), before) << "no LVAL row written or freed";
  EXPECT_EQ(std::filesystem::file_size(file), size);
  auto expected = Row(u"вторая");
  EXPECT_TRUE(StoredRow() == expected);
  writertest::ExpectClean(file);
}

TEST_F(LongValueUpdate, ChangedValuesAreWrittenAnew) {
  const struct {
    std::size_t column;
    Value value;
  } cases[] = {
      {2, std::u16string(5000, u'ü')},   // chain for chain
      {3, std::u16string(u"короткий")},  // LVAL row for an inline value
      {4, Bytes(6000, 0x5A)},            // one row for a chain
      {2, Value{}},                      // a chain freed, nothing in its place
  };
  auto expected = Row(u"первая");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const auto before = LongValuePages(file);
    Update(c.column, c.value);
    expected[c.column] = c.value;
    EXPECT_NE(LongValuePages(file), before);
    EXPECT_TRUE(StoredRow() == expected);
    writertest::ExpectClean(file);
  }
  if (!testsupport::HaveProgram("mdb-export")) GTEST_SKIP() << "mdb-export not installed";
  const auto lines = readertest::MdbExportLines(file, "Notes");
  ASSERT_EQ(lines.size(), 2u);
  const auto fields = readertest::SplitFields(lines[0]);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[1], "первая");
  EXPECT_EQ(fields[2], "\\N");
  EXPECT_EQ(fields[3], "короткий");
  std::string hex;
  for (int i = 0; i < 6000; ++i) hex += "5a";
  EXPECT_EQ(readertest::NormaliseField(fields[4], ColumnType::OLE), hex);
}

}  // namespace
