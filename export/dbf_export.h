#pragma once
// Writes every record of the table shown in the grid into a new dBASE IV file through
// the dBASE connection: one CREATE TABLE, then one insert statement per record.
#include "data/ado_query.h"
#include "data/ado_table.h"
#include "data/connection.h"
#include "export/export_view.h"
#include <string>

#include "text/ansi_string.h"

namespace exports {

// The file-name part of a path (after the last '\' or '/', or after a drive "C:"),
// extension kept. Any other ':' belongs to the name. Bytes of any ASCII-compatible
// encoding (file-system UTF-8 or Windows-1251).
std::string FileNamePart(const std::string& path);
// The folder of a path, up to and including its last '\' or '/', or its drive "C:".
std::string FolderPart(const std::string& path);
// The DBF table name for a Windows-1251 path: the file name with blanks turned into '_'
// (at most 100 of them), quoted as an identifier so that it can only name a table.
text::AnsiString DbfTableName(const text::AnsiString& path);
// A field's column name in the statements: trimmed, in square brackets; a name holding
// "]", which brackets cannot carry, quoted as an identifier instead.
text::AnsiString DbfColumnName(const text::AnsiString& fieldName);

// The whole export behind the "Экспорт в DBF" button. Dialog cancelled: nothing.
// Inactive table or no usable fields: a message, nothing written. Failures of the
// driver propagate after the grid is shown again and the record number set back.
void ExportTableToDbf(ExportView& view, data::TADOTable& table,
                      data::TADOConnection& target, data::TADOQuery& query);

}  // namespace exports
