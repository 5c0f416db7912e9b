#pragma once
// Column names made into dBASE field names: characters of code 32 or below become
// "_", names are cut to 10 characters, and a name equal (in any letter case) to an
// earlier one gets a numeric suffix in its last places ("LONGCOLUM1", "LONGCOLUM2").
#include <string>
#include <vector>

namespace dbase {

// One stored name per column name, in order; names are Windows-1251.
std::vector<std::string> FieldNames(const std::vector<std::string>& columnNames);

}  // namespace dbase
