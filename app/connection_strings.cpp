#include "app/connection_strings.h"

#include "data/connection_string.h"

namespace app {

namespace {

constexpr std::string_view kProviderAndSource = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";

}  // namespace

text::AnsiString DatabaseConnectionString(std::string_view path) {
  return text::AnsiString(kProviderAndSource) + data::ConnectionString::QuoteValue(path) +
         ";Persist Security Info=False;";
}

text::AnsiString PasswordConnectionString(std::string_view path, std::string_view programFolder,
                                          std::string_view password) {
  const text::AnsiString workgroup = text::AnsiString(programFolder) + "system.mdw";
  return text::AnsiString(kProviderAndSource) + data::ConnectionString::QuoteValue(path) +
         ";Persist Security Info=False; Jet OLEDB:Create System Database=True;"
         "Jet OLEDB:System database=" +
         data::ConnectionString::QuoteValue(workgroup) +
         ";Jet OLEDB:Database Password=" + data::ConnectionString::QuoteValue(password);
}

}  // namespace app
