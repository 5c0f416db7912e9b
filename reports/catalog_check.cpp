#include "reports/catalog_check.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <utility>

#include "text/cp1251.h"

namespace reports {
namespace {

using data::adox::HRESULT;

struct KnownCode {
  std::uint32_t code;
  const char* text;
};

// Message texts of the codes the catalog binding can give.
constexpr KnownCode kKnownCodes[] = {
    {0x80004001u, "Not implemented"},
    {0x80004002u, "No such interface supported"},
    {0x80004003u, "Invalid pointer"},
    {0x80004005u, "Unspecified error"},
    {0x8000FFFFu, "Catastrophic failure"},
    {0x80070005u, "Access is denied."},
    {0x8007000Eu, "Not enough storage is available to complete this operation."},
    {0x80070057u, "The parameter is incorrect."},
};

std::string BaseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string SystemMessageText(HRESULT code) {
  for (const auto& known : kKnownCodes)
    if (known.code == static_cast<std::uint32_t>(code)) return known.text;
  return {};
}

std::string FailureDetail(const std::string& operation, HRESULT code, const std::string& file,
                          int line) {
  const std::string message = SystemMessageText(code);
  const std::string where = " @ " + file + "/" + std::to_string(line);
  if (!message.empty()) return "'" + operation + "': " + message + where;
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%" PRIX32 " (%" PRId32 ")",
                static_cast<std::uint32_t>(code), static_cast<std::int32_t>(code));
  return "(" + operation + ") Error: " + numbers + where;
}

bool CheckCatalogResult(FailureBox& box, HRESULT code, const char* operation,
                        std::source_location where) {
  if (!data::adox::Failed(code)) return true;
  const std::u16string info = std::exchange(data::adox::ErrorInfo(), {});
  std::string detail =
      FailureDetail(operation, code, BaseName(where.file_name()), static_cast<int>(where.line()));
  if (!info.empty()) detail += "\n" + text::Utf16ToCp1251(info);
  const FailureAnswer answer = box.Ask(
      "HRCHECK: ", detail + "\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug");
  if (answer == FailureAnswer::No) return false;
  throw CatalogOperationError(text::Cp1251ToUtf8(detail), code);
}

}  // namespace reports

namespace reports {

std::string OperationOf(const std::string& detail) {
  const char open = detail.empty() ? '\0' : detail.front();
  const char close = open == '\'' ? '\'' : open == '(' ? ')' : '\0';
  if (!close) return {};
  const auto end = detail.find(close, 1);
  return end == std::string::npos ? std::string() : detail.substr(1, end - 1);
}

}  // namespace reports
