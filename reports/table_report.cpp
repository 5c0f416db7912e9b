#include "reports/table_report.h"

#include "text/cp1251.h"
#include "text/numbers.h"
#include "text/trim.h"

namespace reports {
namespace {

constexpr const char* kRule = "--------------------------------";  // 32 hyphens

// The Russian texts of the report, in Windows-1251.
struct ReportTexts {
  text::AnsiString table = text::Utf8ToCp1251("Таблица ");
  text::AnsiString columns = text::Utf8ToCp1251("Колонки таблицы:");
  text::AnsiString records = text::Utf8ToCp1251("Записей: ");
};

const ReportTexts& Texts() {
  static const ReportTexts texts;
  return texts;
}

// FieldTypeNames, by TFieldType value; null where the type has no text.
constexpr const char* kFieldTypeNames[] = {
    "Unknown",  "String",   "Smallint", "Integer",  "Word    ", "Boolean  ", "Float   ",
    "Currency", "BCD     ", "Date    ", "Time    ", "DateTime", "Bytes   ", nullptr,
    "AutoInc",  "Blob   ",  "Memo    ", "Graphic",  "FmtMemo",  nullptr,     nullptr,
    "TypedBinary", "Cursor  ", nullptr, "WideString", "Largeint",
};

}  // namespace

text::AnsiString FieldTypeText(data::TFieldType type) {
  const int value = static_cast<int>(type);
  constexpr int known = static_cast<int>(std::size(kFieldTypeNames));
  if (value >= 0 && value < known && kFieldTypeNames[value]) return kFieldTypeNames[value];
  return "?-" + text::IntToStr(value);
}

text::AnsiString TableReportColumnLine(const text::AnsiString& fieldName, data::TFieldType type,
                                       int dataSize) {
  return text::Trim(fieldName) + "\t\t" + FieldTypeText(type) + " (" + text::IntToStr(dataSize) +
         ")";
}

void ShowTableInfo(InfoView& view, bool connected, const TableSelector& selector,
                   TableDataset& table) {
  if (!connected || selector.items.empty() || selector.itemIndex < 0) return;
  if (static_cast<std::size_t>(selector.itemIndex) >= selector.items.size()) return;
  const text::AnsiString name = text::Trim(selector.items[selector.itemIndex]);
  if (name.empty()) return;

  HideViewPanels(view);
  view.ClearMemo3();
  view.AddMemo3Line(Texts().table + name);
  view.AddMemo3Line(kRule);
  view.AddMemo3Line(Texts().columns);
  view.AddMemo3Line(kRule);

  table.Close();
  table.SetTableName(name);
  table.Open();
  for (int i = 0; i < table.FieldCount(); ++i)
    view.AddMemo3Line(
        TableReportColumnLine(table.FieldName(i), table.FieldType(i), table.FieldDataSize(i)));
  view.AddMemo3Line(kRule);
  view.AddMemo3Line(Texts().records + text::IntToStr(table.RecordCount()));
  view.SetPanelVisible(Panel::Panel5, true);
}

}  // namespace reports
