#pragma once
// Stored properties (MSysObjects.LvProp): "MR2\0" (or "KKD\0") followed by chunks: a
// name list, then one value block per object (the table itself, then each column).
// Names and texts are UCS-2, in Access 97 files ("KKD\0") in the file's code page.
#include <map>
#include <string>

#include "jet/byte_io.h"
#include "jet/format/file_format.h"
#include "jet/schema.h"

namespace jet {

struct PropertyBlob {
  Properties object;                                 // block without a name or the table's
  std::map<std::u16string, Properties> byName;       // keyed by FoldName(column name)
};

// Error when the blob is damaged.
PropertyBlob ParseProperties(ByteSpan blob, const format::FileFormat& format = {});

// Gives a table read from its definition its stored properties: the table's, each
// column's, Required as the column's nullability, and a calculated column the type of
// its result (its ResultType).
void ApplyProperties(TableDef& table, PropertyBlob props);

}  // namespace jet
