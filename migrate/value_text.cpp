#include "migrate/value_text.h"

#include <cctype>
#include <cmath>

#include "text/numbers.h"

namespace migrate {
namespace {

template <class F>
std::string FloatTextOf(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if constexpr (sizeof(F) == sizeof(float)) return text::ShortestFloat(value);
  else return text::ShortestDouble(value);
}

}  // namespace

std::string UuidText(const jet::Guid& guid) {
  std::string braced = jet::FormatGuid(guid);
  std::string out;
  for (char c : braced)
    if (c != '{' && c != '}') out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string FloatText(double value) { return FloatTextOf(value); }
std::string FloatText(float value) { return FloatTextOf(value); }

}  // namespace migrate
