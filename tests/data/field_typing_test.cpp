// The rule that turns a column into a field: ADO data type -> TFieldType, declared
// length and data size, and the naming of unnamed and repeated columns.
#include <gtest/gtest.h>

#include <tuple>

#include "data/field_typing.h"

namespace {

using namespace data;

struct Rule {
  int adoType;
  int definedSize, precision, scale;
  bool autoIncrement;
  TFieldType type;
  int dataSize;
};

TEST(FieldTyping, ProviderTypesBecomeFieldTypesAndSizes) {
  const Rule rules[] = {
      {2, 2, 0, 0, false, ftSmallint, 2},     {16, 1, 0, 0, false, ftSmallint, 2},
      {3, 4, 0, 0, false, ftInteger, 4},      {3, 4, 0, 0, true, ftAutoInc, 4},
      {10, 4, 0, 0, false, ftInteger, 4},     {19, 4, 0, 0, false, ftInteger, 4},
      {4, 4, 0, 0, false, ftFloat, 8},        {5, 8, 0, 0, false, ftFloat, 8},
      {6, 8, 19, -1, false, ftBCD, 34},       {7, 8, 0, 0, false, ftDateTime, 8},
      {64, 8, 0, 0, false, ftDateTime, 8},    {135, 16, 0, 0, false, ftDateTime, 8},
      {137, 8, 0, 0, false, ftDateTime, 8},   {8, 0, 0, 0, false, ftWideString, 2},
      {202, 50, 0, 0, false, ftWideString, 102}, {9, 0, 0, 0, false, ftIDispatch, 0},
      {11, 2, 0, 0, false, ftBoolean, 2},     {12, 0, 0, 0, false, ftVariant, 0},
      {138, 0, 0, 0, false, ftVariant, 0},    {13, 0, 0, 0, false, ftInterface, 0},
      {14, 16, 18, 2, false, ftBCD, 34},      {131, 16, 18, 4, false, ftBCD, 34},
      {131, 16, 9, 0, false, ftInteger, 4},   {131, 16, 10, 0, false, ftBCD, 34},
      {14, 16, 9, 0, false, ftBCD, 34},       {139, 16, 5, 0, false, ftBCD, 34},
      {17, 1, 0, 0, false, ftWord, 2},        {18, 2, 0, 0, false, ftWord, 2},
      {20, 8, 0, 0, false, ftLargeint, 8},    {21, 8, 0, 0, false, ftLargeint, 8},
      {72, 16, 0, 0, false, ftGuid, 39},      {128, 10, 0, 0, false, ftBytes, 10},
      {129, 20, 0, 0, false, ftFixedChar, 21}, {130, 20, 0, 0, false, ftFixedWideChar, 42},
      {133, 0, 0, 0, false, ftDate, 4},       {134, 0, 0, 0, false, ftTime, 4},
      {136, 0, 0, 0, false, ftDataSet, 0},    {200, 30, 0, 0, false, ftString, 31},
      {201, 0, 0, 0, false, ftMemo, 0},       {203, 0, 0, 0, false, ftWideMemo, 0},
      {204, 510, 0, 0, false, ftVarBytes, 512}, {205, 0, 0, 0, false, ftBlob, 0},
  };
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.adoType);
    ProviderColumn column;
    column.adoType = r.adoType;
    column.definedSize = r.definedSize;
    column.precision = r.precision;
    column.scale = r.scale;
    column.isAutoIncrement = r.autoIncrement;
    const auto typing = TypeField(column);
    ASSERT_TRUE(typing.has_value());
    EXPECT_EQ(typing->type, r.type);
    EXPECT_EQ(typing->dataSize, r.dataSize);
  }
  for (int other : {0, 1, 15, 22, 132, 999}) {
    ProviderColumn column;
    column.adoType = other;
    EXPECT_FALSE(TypeField(column).has_value()) << other;
  }
  ProviderColumn decimal;
  decimal.adoType = 131;
  decimal.precision = 18;
  decimal.scale = 2;
  EXPECT_EQ(TypeField(decimal, false)->type, ftFloat);
}

TEST(FieldTyping, JetColumnsAsTheProviderDescribesThem) {
  struct Case {
    jet::ColumnType type;
    int size;
    bool autoNumber;
    int adoType, definedSize;
    TFieldType fieldType;
    int dataSize;
  };
  using jet::ColumnType;
  const Case cases[] = {
      {ColumnType::Text, 10, false, 202, 10, ftWideString, 22},
      {ColumnType::Memo, 0, false, 203, 0, ftWideMemo, 0},
      {ColumnType::Byte, 0, false, 17, 1, ftWord, 2},
      {ColumnType::Integer, 0, false, 2, 2, ftSmallint, 2},
      {ColumnType::Long, 0, true, 3, 4, ftAutoInc, 4},
      {ColumnType::Single, 0, false, 4, 4, ftFloat, 8},
      {ColumnType::Double, 0, false, 5, 8, ftFloat, 8},
      {ColumnType::Currency, 0, false, 6, 8, ftBCD, 34},
      {ColumnType::DateTime, 0, false, 7, 8, ftDateTime, 8},
      {ColumnType::Boolean, 0, false, 11, 2, ftBoolean, 2},
      {ColumnType::OLE, 0, false, 205, 0, ftBlob, 0},
      {ColumnType::Binary, 255, false, 204, 255, ftVarBytes, 257},
      {ColumnType::GUID, 0, false, 72, 16, ftGuid, 39},
      // ACE kinds: Large Number as the ACE provider gives it; the others as the text they read as
      {ColumnType::BigInt, 0, false, 20, 8, ftLargeint, 8},
      {ColumnType::ExtendedDateTime, 0, false, 202, 27, ftWideString, 56},
      {ColumnType::Complex, 0, false, 203, 0, ftWideMemo, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(jet::ColumnTypeName(c.type));
    SourceColumn column;
    column.type = c.type;
    column.size = c.size;
    column.autoNumber = c.autoNumber;
    const ProviderColumn provider = DescribeColumn(column);
    EXPECT_EQ(provider.adoType, c.adoType);
    EXPECT_EQ(provider.definedSize, c.definedSize);
    const auto typing = TypeField(provider);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->type, c.fieldType);
    EXPECT_EQ(typing->dataSize, c.dataSize);
  }
  // Fixed-length Text and Binary, as the provider describes them
  for (const auto& [type, adoType, fieldType, dataSize] :
       {std::tuple{ColumnType::Text, 130, ftFixedWideChar, 22}, std::tuple{ColumnType::Binary, 128, ftBytes, 10}}) {
    SourceColumn column;
    column.type = type;
    column.size = 10;
    column.fixedLength = true;
    const ProviderColumn provider = DescribeColumn(column);
    EXPECT_EQ(provider.adoType, adoType);
    EXPECT_EQ(provider.definedSize, 10);
    EXPECT_EQ(TypeField(provider)->type, fieldType);
    EXPECT_EQ(TypeField(provider)->dataSize, dataSize);
  }
  SourceColumn decimal;
  decimal.type = jet::ColumnType::Numeric;
  decimal.precision = 9;
  decimal.scale = 0;
  EXPECT_EQ(TypeField(DescribeColumn(decimal))->type, ftInteger);
  decimal.precision = 18;
  EXPECT_EQ(TypeField(DescribeColumn(decimal))->type, ftBCD);
}

TEST(FieldTyping, UnnamedAndRepeatedColumnsGetNewNames) {
  EXPECT_EQ(NameFields({u"a", u"", u"b", u""}), (std::vector<std::string>{"a", "COLUMN1", "b", "COLUMN2"}));
  EXPECT_EQ(NameFields({u"x", u"x", u"X", u"x_1"}), (std::vector<std::string>{"x", "x_1", "X_2", "x_1_1"}));
  EXPECT_EQ(NameFields({u"COLUMN1", u""}), (std::vector<std::string>{"COLUMN1", "COLUMN2"}));
  EXPECT_EQ(NameFields({u"Имя", u"\u4E2D"}), (std::vector<std::string>{"\xC8\xEC\xFF", "?"}));
}

}  // namespace
