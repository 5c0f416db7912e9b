#include "jet/index_key.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "jet/error.h"
#include "jet/extended_date_time.h"
#include "jet/general_text_key.h"

namespace jet {
namespace {

constexpr std::uint8_t kAscStart = 0x7F, kAscNull = 0x00, kDescStart = 0x80, kDescNull = 0xFF;
void Flip(IndexKey& out, std::size_t from) {
  for (std::size_t i = from; i < out.size(); ++i) out[i] = std::uint8_t(~out[i]);
}

// Numbers as big-endian bytes with the bit twiddles that make them sort as bytes.
void AppendInteger(IndexKey& out, std::uint64_t bits, int size, bool ascending) {
  std::size_t from = out.size();
  for (int i = size - 1; i >= 0; --i) out.push_back(std::uint8_t(bits >> (8 * i)));
  out[from] ^= 0x80;
  if (!ascending) Flip(out, from);
}

void AppendFloating(IndexKey& out, std::uint64_t bits, int size, bool ascending) {
  std::size_t from = out.size();
  for (int i = size - 1; i >= 0; --i) out.push_back(std::uint8_t(bits >> (8 * i)));
  bool negative = out[from] & 0x80;
  if (!negative) out[from] ^= 0x80;
  if (negative == ascending) Flip(out, from);
}

// Binary and GUID values: 8-byte segments, each followed by its length (9 = more).
void AppendBinary(IndexKey& out, std::span<const std::uint8_t> bytes, bool ascending) {
  std::size_t pos = 0;
  while (bytes.size() - pos > 8) {
    std::size_t from = out.size();
    out.insert(out.end(), bytes.begin() + long(pos), bytes.begin() + long(pos + 8));
    if (!ascending) Flip(out, from);
    out.push_back(9);
    pos += 8;
  }
  std::size_t rest = bytes.size() - pos;
  if (rest > 0) {
    std::size_t from = out.size();
    out.insert(out.end(), bytes.begin() + long(pos), bytes.end());
    out.insert(out.end(), 8 - rest, 0);
    out.push_back(std::uint8_t(rest));
    if (!ascending) Flip(out, from);
  }
}

// Date/Time Extended: the 42 stored bytes in five blocks of eight, each followed by a
// tab, then the last two and a trailer; descending keys invert all but the tabs.
void AppendExtendedDateTime(IndexKey& out, const ExtendedDateTimeBytes& stored, bool ascending) {
  static constexpr std::uint8_t kBlockEnd = 0x09;
  static constexpr std::uint8_t kTrailer[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
  auto put = [&](std::uint8_t b) { out.push_back(ascending ? b : std::uint8_t(~b)); };
  for (std::size_t i = 0; i < stored.size(); ++i) {
    put(stored[i]);
    if (i % 8 == 7 && i < 40) out.push_back(kBlockEnd);
  }
  for (std::uint8_t b : kTrailer) put(b);
}

// Any number alternative as a plain number (keys of mixed-type lookups).
double AsDouble(const Value& v) {
  return std::visit([](auto&& x) -> double {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, bool>) return x ? -1 : 0;
    else if constexpr (std::is_arithmetic_v<T>) return double(x);
    else if constexpr (std::is_same_v<T, Currency>) return double(x.scaled) / 10000.0;
    else if constexpr (std::is_same_v<T, DateTime>) return x.days;
    else return 0;
  }, v);
}

std::int64_t AsInteger(const Value& v) { return std::llround(AsDouble(v)); }

}  // namespace

bool EncodesKeysOf(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean: case ColumnType::Byte: case ColumnType::Integer: case ColumnType::Long:
    case ColumnType::Currency: case ColumnType::Single: case ColumnType::Double: case ColumnType::DateTime:
    case ColumnType::Binary: case ColumnType::Text: case ColumnType::Memo: case ColumnType::GUID:
    case ColumnType::Numeric: case ColumnType::Complex: case ColumnType::BigInt: case ColumnType::ExtendedDateTime:
      return true;
    case ColumnType::OLE:
      return false;
  }
  return false;  // a code of a kind no reader knows
}

void AppendIndexKeyColumn(IndexKey& out, ColumnType type, const Value& value, bool ascending,
                          TextKeyOrder textOrder) {
  if (type == ColumnType::Boolean) {
    bool v = !IsNull(value) && std::get<bool>(value);
    out.push_back(ascending ? kAscStart : kDescStart);
    out.push_back(v == ascending ? 0x00 : 0xFF);
    return;
  }
  if (IsNull(value)) {
    out.push_back(ascending ? kAscNull : kDescNull);
    return;
  }
  out.push_back(ascending ? kAscStart : kDescStart);
  switch (type) {
    case ColumnType::Byte:
      out.push_back(std::uint8_t(ascending ? AsInteger(value) : ~AsInteger(value)));
      break;
    case ColumnType::Integer:
      AppendInteger(out, std::uint16_t(AsInteger(value)), 2, ascending);
      break;
    case ColumnType::Long:
    case ColumnType::Complex:  // the key of the row's complex values
      AppendInteger(out, std::uint32_t(AsInteger(value)), 4, ascending);
      break;
    case ColumnType::ExtendedDateTime: {
      std::optional<ExtendedDateTimeBytes> stored;
      if (const auto* s = std::get_if<std::u16string>(&value)) stored = EncodeExtendedDateTime(*s);
      else if (const auto* d = std::get_if<DateTime>(&value)) stored = ExtendedFromOleDate(d->days);
      if (!stored) throw Error("a Date/Time Extended key value is no date of its range");
      AppendExtendedDateTime(out, *stored, ascending);
      break;
    }
    case ColumnType::BigInt: {
      std::int64_t v = AsInteger(value);
      if (const auto* n = std::get_if<Numeric>(&value)) {
        const auto magnitude = static_cast<std::uint64_t>(n->magnitude);
        v = static_cast<std::int64_t>(n->negative ? 0 - magnitude : magnitude);
      }
      AppendInteger(out, std::uint64_t(v), 8, ascending);
      break;
    }
    case ColumnType::Currency: {
      std::int64_t scaled = std::holds_alternative<Currency>(value)
                                ? std::get<Currency>(value).scaled
                                : std::int64_t(std::llround(AsDouble(value) * 10000.0));
      AppendInteger(out, std::uint64_t(scaled), 8, ascending);
      break;
    }
    case ColumnType::Single: {
      float f = float(AsDouble(value));
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      AppendFloating(out, bits, 4, ascending);
      break;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
      double d = AsDouble(value);
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      AppendFloating(out, bits, 8, ascending);
      break;
    }
    case ColumnType::Text:
    case ColumnType::Memo:
    {
      KeyBuffer text;
      const auto* s = std::get_if<std::u16string>(&value);
      const std::u16string_view chars = s ? std::u16string_view(*s) : std::u16string_view();
      AppendTextKey(text, chars, ascending, kIndexedTextChars, textOrder);
      out.insert(out.end(), text.data(), text.data() + text.size());
      break;
    }
    case ColumnType::GUID:
      if (auto* g = std::get_if<Guid>(&value)) {
        // Canonical order: the first three fields big-endian.
        std::array<std::uint8_t, 16> b = g->bytes;
        std::reverse(b.begin(), b.begin() + 4);
        std::reverse(b.begin() + 4, b.begin() + 6);
        std::reverse(b.begin() + 6, b.begin() + 8);
        AppendBinary(out, b, ascending);
      }
      break;
    case ColumnType::Numeric:
      if (auto* n = std::get_if<Numeric>(&value)) {
        std::size_t from = out.size();
        out.push_back(n->negative ? 0x80 : 0x00);
        for (int i = 15; i >= 0; --i) out.push_back(std::uint8_t(n->magnitude >> (8 * i)));
        if (n->negative == ascending) Flip(out, from);
        out[from] = n->negative ? 0x00 : 0xFF;
      }
      break;
    default:  // Binary, OLE
      if (auto* b = std::get_if<Bytes>(&value)) AppendBinary(out, *b, ascending);
      break;
  }
}

IndexKey EncodeIndexKey(std::span<const ColumnType> types, std::span<const Value> values,
                        std::span<const bool> ascending, TextKeyOrder textOrder) {
  IndexKey key;
  for (std::size_t i = 0; i < types.size() && i < values.size(); ++i)
    AppendIndexKeyColumn(key, types[i], values[i], i < ascending.size() ? ascending[i] : true, textOrder);
  return key;
}

}  // namespace jet
