#pragma once
// The dBASE IV driver: a folder of .dbf tables and the statements that fill it.
//   dbase::Driver driver(folder);
//   driver.execute("CREATE TABLE data.dbf ([Name] CHAR, [Born] DATE, [Paid] BIT, [Qty] INTEGER, [Price] FLOAT)");
//   driver.execute("insert into data.dbf ([Name], [Born], [Paid], [Qty], [Price])\r\nvalues ('O''Neil', '01.02.1990', True, 3, 9.5)");
// Statements are Windows-1251 text. A table name is the file name in the folder
// (".dbf" added when it has no extension). Column types become fields:
//   CHAR -> C 254 (CHAR(n) -> C n), DATE -> D 8, BIT -> L 1, INTEGER -> N 11.0,
//   FLOAT -> F 20.6 (values stored as their shortest exact text, right-aligned).
// Every failure is a dbase::Error; a row is checked whole before it is written, so a
// refused statement leaves the file a valid table with the rows written before.
// Tables stay open between statements; the record count on disk is right after every
// insert.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/dbf_file.h"
#include "dbase/statement.h"

namespace dbase {

class Driver {
 public:
  // The folder must exist; throws dbase::Error otherwise.
  explicit Driver(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }

  // Runs one statement; the number of rows it wrote (0 for CREATE TABLE).
  int execute(std::string_view sqlCp1251);

  // Closes the open table files (they are complete on disk anyway).
  void closeTables() {
    lastTable_ = nullptr;
    tables_.clear();
  }

 private:
  struct OpenTable {
    DbfFile file;
    std::vector<std::string> columnNames;  // as CREATE TABLE named them; empty for a file opened later
    std::string lastColumnList;            // text of the last insert's column list ...
    std::vector<std::size_t> lastFields;   // ... and the fields it resolved to
    std::vector<char> record;
  };

  void create(const CreateTable& statement);
  void insert(const Insert& statement);
  OpenTable& table(const std::string& name);
  const std::vector<std::size_t>& resolveColumns(OpenTable& table, const Insert& statement) const;

  std::filesystem::path folder_;
  std::map<std::string, OpenTable> tables_;  // by file path
  // The table the last insert went to, by its name as written: the usual next one.
  std::string lastTableName_;
  OpenTable* lastTable_ = nullptr;
};

}  // namespace dbase
