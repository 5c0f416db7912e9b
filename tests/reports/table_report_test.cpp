// The table report: the goods sample, the type texts, the early returns and a table
// that cannot be opened.
#include <vector>

#include <gtest/gtest.h>

#include "data/error.h"
#include "reports/table_report.h"
#include "tests/reports/fake_info_view.h"
#include "tests/reports/goods_sample.h"
#include "text/cp1251.h"

namespace {

using data::TFieldType;

struct FieldDef {
  text::AnsiString name;
  TFieldType type;
  int dataSize;
};

// A table dataset holding given fields; records what the report asked of it.
struct FakeTable : reports::TableDataset {
  std::vector<FieldDef> fields;
  int records = 0;
  bool failOpen = false;
  bool active = false;
  text::AnsiString tableName;
  std::vector<std::string> calls;

  void Close() override { active = false; calls.push_back("Close"); }
  void SetTableName(const text::AnsiString& name) override { tableName = name; calls.push_back("TableName"); }
  void Open() override {
    calls.push_back("Open");
    if (failOpen) throw data::EDatabaseError("cannot open");
    active = true;
  }
  int FieldCount() override { return static_cast<int>(fields.size()); }
  text::AnsiString FieldName(int i) override { return fields.at(i).name; }
  TFieldType FieldType(int i) override { return fields.at(i).type; }
  int FieldDataSize(int i) override { return fields.at(i).dataSize; }
  int RecordCount() override { return records; }
};

std::string Utf8(const text::AnsiString& s) { return text::Cp1251ToUtf8(s); }

TEST(TableReport, GoodsSampleCharacterForCharacter) {
  FakeTable goods;
  goods.fields = {{"id", data::ftAutoInc, 4},
                  {"code", data::ftWideString, 22},
                  {"price", data::ftBCD, 34},
                  {"in_stock", data::ftBoolean, 2},
                  {" notes ", data::ftWideMemo, 0}};
  goods.records = 3;
  reportstest::FakeInfoView view;
  view.memo3 = "previous report";
  const std::vector<text::AnsiString> items = {"other", "  goods "};
  reports::ShowTableInfo(view, true, {items, 1}, goods);

  EXPECT_EQ(Utf8(view.memo3),
            reportstest::kGoodsReportUtf8);
  EXPECT_EQ(goods.tableName, "goods");
  EXPECT_TRUE(goods.active);
  EXPECT_EQ(goods.calls, (std::vector<std::string>{"Close", "TableName", "Open"}));
  EXPECT_EQ(view.calls, (std::vector<std::string>{"hide Panel3", "hide Panel4", "hide Panel5",
                                                  "show Panel5"}));
}

TEST(TableReport, FieldTypeTexts) {
  const char* expected[42] = {
      "Unknown",  "String",   "Smallint", "Integer",  "Word    ", "Boolean  ", "Float   ",
      "Currency", "BCD     ", "Date    ", "Time    ", "DateTime", "Bytes   ", "?-13",
      "AutoInc",  "Blob   ",  "Memo    ", "Graphic",  "FmtMemo",  "?-19",     "?-20",
      "TypedBinary", "Cursor  ", "?-23", "WideString", "Largeint", "?-26",   "?-27",
      "?-28",     "?-29",     "?-30",     "?-31",     "?-32",     "?-33",     "?-34",
      "?-35",     "?-36",     "?-37",     "?-38",     "?-39",     "?-40",     "?-41"};
  for (int v = 0; v < 42; ++v)
    EXPECT_EQ(reports::FieldTypeText(static_cast<TFieldType>(v)), expected[v]) << v;

  struct Line { TFieldType type; int size; const char* text; };
  const Line lines[] = {
      {data::ftBoolean, 2, "f\t\tBoolean   (2)"},
      {data::ftBCD, 34, "f\t\tBCD      (34)"},
      {data::ftCurrency, 8, "f\t\tCurrency (8)"},
      {data::ftGuid, 39, "f\t\t?-35 (39)"},
      {data::ftVarBytes, 512, "f\t\t?-13 (512)"},
  };
  for (const auto& l : lines) EXPECT_EQ(reports::TableReportColumnLine("\t f ", l.type, l.size), l.text);
}

TEST(TableReport, EarlyReturnsChangeNothing) {
  const std::vector<text::AnsiString> tables = {"goods", " \t "};
  const std::vector<text::AnsiString> none;
  struct Case { const char* what; bool connected; std::span<const text::AnsiString> items; int index; };
  const Case cases[] = {
      {"not connected", false, tables, 0},
      {"no entries", true, none, 0},
      {"nothing selected", true, tables, -1},
      {"blank entry", true, tables, 1},
  };
  for (const auto& c : cases) {
    FakeTable table;
    reportstest::FakeInfoView view;
    view.memo3 = "kept";
    reports::ShowTableInfo(view, c.connected, {c.items, c.index}, table);
    EXPECT_EQ(view.memo3, "kept") << c.what;
    EXPECT_TRUE(view.calls.empty()) << c.what;
    EXPECT_TRUE(table.calls.empty()) << c.what;
  }
}

TEST(TableReport, EmptyTableAndFailedOpen) {
  const std::vector<text::AnsiString> items = {"t"};
  {
    FakeTable empty;
    empty.fields = {{"a", data::ftInteger, 4}};
    reportstest::FakeInfoView view;
    reports::ShowTableInfo(view, true, {items, 0}, empty);
    EXPECT_NE(Utf8(view.memo3).find("a\t\tInteger (4)\r\n--------------------------------\r\nЗаписей: 0\r\n"),
              std::string::npos);
  }
  {
    FakeTable broken;
    broken.failOpen = true;
    reportstest::FakeInfoView view;
    EXPECT_THROW(reports::ShowTableInfo(view, true, {items, 0}, broken), data::EDatabaseError);
    EXPECT_EQ(Utf8(view.memo3),
              "Таблица t\r\n--------------------------------\r\nКолонки таблицы:\r\n"
              "--------------------------------\r\n");
    EXPECT_FALSE(view.AnyPanelVisible());
    EXPECT_FALSE(broken.active);
  }
}

}  // namespace
