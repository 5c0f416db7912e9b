#include "app/connection_strings.h"

#include "data/connection_string.h"

namespace app {

namespace {

text::AnsiString ProviderAndSource(std::string_view path) {
  return "Provider=" + text::AnsiString(data::ProviderForFile(path)) + ";Data Source=";
}

}  // namespace

text::AnsiString DatabaseConnectionString(std::string_view path) {
  return ProviderAndSource(path) + data::ConnectionString::QuoteValue(path) +
         ";Persist Security Info=False;";
}

text::AnsiString PasswordConnectionString(std::string_view path, std::string_view programFolder,
                                          std::string_view password) {
  const text::AnsiString workgroup = text::AnsiString(programFolder) + "system.mdw";
  return ProviderAndSource(path) + data::ConnectionString::QuoteValue(path) +
         ";Persist Security Info=False; Jet OLEDB:Create System Database=True;"
         "Jet OLEDB:System database=" +
         data::ConnectionString::QuoteValue(workgroup) +
         ";Jet OLEDB:Database Password=" + data::ConnectionString::QuoteValue(password);
}

}  // namespace app
