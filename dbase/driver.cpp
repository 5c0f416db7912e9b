#include "dbase/driver.h"

#include <algorithm>
#include <numeric>

#include "dbase/error.h"
#include "dbase/field_names.h"
#include "dbase/table_file.h"
#include "dbase/value_encoder.h"
#include "dbase/tokenizer.h"
#include "text/cp1251.h"
#include "text/letter_case.h"

namespace dbase {
namespace {

Field FieldFor(const ColumnDefinition& column, std::string name) {
  Field f;
  f.name = std::move(name);
  switch (column.type) {
    case ColumnType::Char:
      f.type = FieldType::Character;
      f.width = column.width > 0 ? static_cast<std::uint8_t>(column.width) : kCharWidth;
      break;
    case ColumnType::Date: f.type = FieldType::Date, f.width = kDateWidth; break;
    case ColumnType::Bit: f.type = FieldType::Logical, f.width = kLogicalWidth; break;
    case ColumnType::Integer: f.type = FieldType::Numeric, f.width = kIntegerWidth; break;
    case ColumnType::Float:
      f.type = FieldType::Float, f.width = kFloatWidth, f.decimals = kFloatDecimals;
      break;
  }
  return f;
}

std::string Quoted(std::string_view cp1251) { return "\"" + text::Cp1251ToUtf8(cp1251) + "\""; }

}  // namespace

Driver::Driver(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder_, ec))
    throw Error("the folder " + folder_.string() + " does not exist", text::ErrorKind::FolderNotFound,
                folder_.string());
}

int Driver::execute(std::string_view sql) {
  Statement statement = ParseStatement(sql);
  if (const auto* create = std::get_if<CreateTable>(&statement)) {
    this->create(*create);
    return 0;
  }
  insert(std::get<Insert>(statement));
  return 1;
}

void Driver::create(const CreateTable& statement) {
  const std::filesystem::path path = TableFile(folder_, statement.table);
  std::vector<std::string> columnNames;
  for (const auto& c : statement.columns) {
    for (const auto& earlier : columnNames)
      if (text::SameText(earlier, c.name)) throw Error("the column " + Quoted(c.name) + " is defined twice", text::ErrorKind::DuplicateColumn, text::Cp1251ToUtf8(c.name));
    columnNames.push_back(c.name);
  }
  const std::vector<std::string> names = FieldNames(columnNames);
  std::vector<Field> fields;
  for (std::size_t i = 0; i < statement.columns.size(); ++i) fields.push_back(FieldFor(statement.columns[i], names[i]));

  OpenTable opened{DbfFile::Create(path, std::move(fields)), std::move(columnNames), {}, {}, {}};
  lastTable_ = nullptr;
  tables_.erase(path.string());  // a stale handle of an earlier file of that name
  tables_.emplace(path.string(), std::move(opened));
}

Driver::OpenTable& Driver::table(const std::string& name) {
  if (lastTable_ && name == lastTableName_) return *lastTable_;
  const std::filesystem::path path = TableFile(folder_, name);
  auto it = tables_.find(path.string());
  if (it == tables_.end()) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw Error("the table " + Quoted(name) + " does not exist", text::ErrorKind::UnknownTable, text::Cp1251ToUtf8(name));
    it = tables_.emplace(path.string(), OpenTable{DbfFile::Open(path), {}, {}, {}, {}}).first;
  }
  lastTableName_ = name;
  lastTable_ = &it->second;
  return it->second;
}

// The field index of each listed column. A column matches, in any letter case, the
// name CREATE TABLE gave it, its stored field name, or the field name it would get
// (cut to 10 characters: how a table opened from disk is matched).
const std::vector<std::size_t>& Driver::resolveColumns(OpenTable& table, const Insert& statement) const {
  const auto& fields = table.file.fields();
  if (statement.columns.empty()) {
    table.lastColumnList.clear();
    table.lastFields.resize(fields.size());
    std::iota(table.lastFields.begin(), table.lastFields.end(), std::size_t{0});
    return table.lastFields;
  }
  if (!table.lastFields.empty() && !table.lastColumnList.empty() && table.lastColumnList == statement.columnListText)
    return table.lastFields;

  std::vector<std::size_t> resolved;
  for (const Token& token : statement.columns) {
    const std::string name = Unquote(token);
    const std::string stored = name.empty() ? name : FieldNames({name}).front();
    // Strongest match first, so that a created name is never taken by a cut one.
    auto find = [&](auto matches) {
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (matches(i)) return i;
      return fields.size();
    };
    std::size_t found = find([&](std::size_t i) { return i < table.columnNames.size() && text::SameText(table.columnNames[i], name); });
    if (found == fields.size()) found = find([&](std::size_t i) { return text::SameText(fields[i].name, name); });
    if (found == fields.size()) found = find([&](std::size_t i) { return text::SameText(fields[i].name, stored); });
    if (found == fields.size()) throw Error("the table has no column " + Quoted(name), text::ErrorKind::UnknownColumn, text::Cp1251ToUtf8(name));
    if (std::find(resolved.begin(), resolved.end(), found) != resolved.end())
      throw Error("the column " + Quoted(name) + " is listed twice", text::ErrorKind::DuplicateColumn, text::Cp1251ToUtf8(name));
    resolved.push_back(found);
  }
  table.lastColumnList = std::string(statement.columnListText);
  table.lastFields = std::move(resolved);
  return table.lastFields;
}

void Driver::insert(const Insert& statement) {
  OpenTable& t = table(statement.table);
  const std::vector<std::size_t>& targets = resolveColumns(t, statement);
  if (statement.values.size() != targets.size())
    throw Error(std::to_string(statement.values.size()) + " values given for " + std::to_string(targets.size()) + " columns",
                text::ErrorKind::ValueCount, {std::to_string(statement.values.size()), std::to_string(targets.size())});

  const auto& fields = t.file.fields();
  const auto& offsets = t.file.offsets();
  t.record.assign(t.file.recordSize(), ' ');  // deletion flag ' ': a live record
  auto slot = [&](std::size_t i) { return std::span<char>(t.record.data() + offsets[i], fields[i].width); };
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].type == FieldType::Logical) EncodeBlank(fields[i], slot(i));
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const std::size_t i = targets[k];
    const std::string_view column = i < t.columnNames.size() ? std::string_view(t.columnNames[i]) : fields[i].name;
    EncodeValue(fields[i], column, statement.values[k], slot(i));
  }
  t.file.Append(t.record);
}

}  // namespace dbase
