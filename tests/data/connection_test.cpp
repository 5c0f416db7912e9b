// Opening connections: Jet files with and without a password, the workgroup file, the
// dBASE folder, and the failures, none of which may show the password.
#include <gtest/gtest.h>

#include <fstream>

#include "data/ado_table.h"
#include "data/connection.h"
#include "data/connection_string.h"
#include "data/error.h"
#include "tests/support/fixtures.h"
#include "text/cp1251.h"

namespace {

using data::ConnectionString;
using data::TADOConnection;
namespace fs = std::filesystem;

std::string JetString(const fs::path& file) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ConnectionString::QuoteValue(file.string()) +
         ";Persist Security Info=False;";
}

std::string PasswordString(const fs::path& file, const std::string& workgroup, const std::string& password) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ConnectionString::QuoteValue(file.string()) +
         ";Persist Security Info=False; Jet OLEDB:Create System Database=True;Jet OLEDB:System database=" +
         ConnectionString::QuoteValue(workgroup) +
         ";Jet OLEDB:Database Password=" + ConnectionString::QuoteValue(password);
}

// Catalog order is the order of the catalog ids: Table3 was made after Table4.
TEST(Connection, OpensAJetFileAndListsTablesInCatalogOrder) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/testV2000.mdb");
  TADOConnection connection;
  connection.SetConnectionString(JetString(file));
  EXPECT_FALSE(connection.Connected());
  connection.Open();
  ASSERT_TRUE(connection.Connected());
  data::TStrings names;
  connection.GetTableNames(names);
  EXPECT_EQ(names.Lines(), (std::vector<std::string>{"Table1", "Table2", "Table4", "Table3"}));
  connection.Close();
  EXPECT_FALSE(connection.Connected());
  connection.Close();  // no effect when closed
}

}  // namespace
