#include "dbase/table_file.h"

#include <algorithm>

#include "dbase/error.h"
#include "text/cp1251.h"

namespace dbase {

std::filesystem::path TableFile(const std::filesystem::path& folder, std::string_view table) {
  const std::string shown = "\"" + text::Cp1251ToUtf8(table) + "\"";
  if (table.empty()) throw Error("the table name is empty", text::ErrorKind::DbaseTableName);
  if (table == "." || table == "..") throw Error("the table name " + shown + " is not a file name", text::ErrorKind::DbaseTableName, text::Cp1251ToUtf8(table));
  const bool bad = std::any_of(table.begin(), table.end(), [](char c) {
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32;
  });
  if (bad)
    throw Error("the table name " + shown + " must be a file name without a folder", text::ErrorKind::DbaseTableName,
                text::Cp1251ToUtf8(table));
  std::filesystem::path file(text::Cp1251ToUtf8(table));
  if (!file.has_extension() || file.extension() == ".") file += file.extension() == "." ? "dbf" : ".dbf";
  return folder / file;
}

}  // namespace dbase
