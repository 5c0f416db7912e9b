// Table datasets on the fixtures: fields (names, types, sizes), text forms of every
// column kind, navigation and record numbers.
#include <gtest/gtest.h>

#include "data/ado_table.h"
#include "data/connection.h"
#include "data/connection_string.h"
#include "data/error.h"
#include "tests/support/fixtures.h"

namespace {

using namespace data;
namespace fs = std::filesystem;

void OpenJet(TADOConnection& connection, const fs::path& file) {
  connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                 ConnectionString::QuoteValue(file.string()) + ";Persist Security Info=False;");
  connection.Open();
}

struct FieldShape {
  const char* name;
  TFieldType type;
  int dataSize;
};

TEST(TableDataSet, TypesSizesAndTextFormsOfEveryColumnKind) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/testV2000.mdb");
  TADOConnection connection;
  OpenJet(connection, file);
  TADOTable table;
  table.SetConnection(&connection);
  table.SetTableName("Table1");
  table.SetActive(true);

  const FieldShape expected[] = {
      {"A", ftWideString, 102}, {"B", ftWideString, 202}, {"C", ftWord, 2},
      {"D", ftSmallint, 2},     {"E", ftInteger, 4},      {"F", ftFloat, 8},
      {"G", ftDateTime, 8},     {"H", ftBCD, 34},         {"I", ftBoolean, 2},
  };
  ASSERT_EQ(table.FieldCount(), 9);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(table.Fields().Fields(i).FieldName(), expected[i].name);
    EXPECT_EQ(table.Fields().Fields(i).DataType(), expected[i].type);
    EXPECT_EQ(table.Fields().Fields(i).DataSize(), expected[i].dataSize);
  }

  EXPECT_EQ(table.RecordCount(), 2);
  const std::vector<std::vector<std::string>> rows = {
      {"abcdefg", "hijklmnop", "2", "222", "333333333", "444.555", "21.09.1974", "3.5", "True"},
      {"a", "b", "0", "0", "0", "0", "12.12.1981", "0", "False"},
  };
  std::size_t r = 0;
  for (table.First(); !table.Eof(); table.Next(), ++r) {
    ASSERT_LT(r, rows.size());
    EXPECT_EQ(table.RecNo(), static_cast<int>(r + 1));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(table.FieldByNumber(i + 1).AsString(), rows[r][i]) << "row " << r << " field " << i;
  }
  EXPECT_EQ(r, rows.size());
}

}  // namespace
