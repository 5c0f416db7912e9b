#include "jet/calculated_value.h"

#include <algorithm>

#include "jet/error.h"

namespace jet {

namespace {
constexpr std::size_t kLengthOffset = 16;
constexpr std::size_t kHeader = 20;
}  // namespace

ByteSpan UnwrapCalculated(ByteSpan d) {
  if (d.size() < kHeader) return d;
  const std::size_t length = U32(d, kLengthOffset);
  return d.subspan(kHeader, std::min(length, d.size() - kHeader));
}

std::vector<std::uint8_t> WrapCalculated(ByteSpan result) {
  std::vector<std::uint8_t> out(result.size() + kCalculatedOverhead, 0);
  const auto length = static_cast<std::uint32_t>(result.size());
  for (int i = 0; i < 4; ++i) out[kLengthOffset + std::size_t(i)] = std::uint8_t(length >> (8 * i));
  std::copy(result.begin(), result.end(), out.begin() + kHeader);
  return out;
}

Numeric DecodeCalculatedDecimal(ByteSpan d) {
  NeedBytes(d, 0, 4, "calculated decimal value");
  const std::size_t total = U16(d, 0);
  std::size_t length = (total > 0 ? total : d.size() - 2);
  length = length >= 2 ? std::min<std::size_t>((length - 2) / 4 * 4, 16) : 0;
  NeedBytes(d, 4, length, "calculated decimal value");
  Numeric n;
  n.scale = d[2];
  n.negative = d[3] != 0;
  n.precision = 28;
  std::size_t pos = 4;
  auto group = [&](std::size_t size) {
    for (std::size_t i = size; i-- > 0;) n.magnitude = (n.magnitude << 8) | d[pos + i];
    pos += size;
  };
  if (length % 8 != 0) group(4);
  while (pos < 4 + length) group(8);
  if (n.scale > 28) ThrowDamaged("a calculated decimal has an impossible scale");
  return n;
}

std::vector<std::uint8_t> EncodeCalculatedDecimal(const Numeric& n) {
  std::vector<std::uint8_t> out(20, 0);
  out[0] = 18;  // the length after these two bytes
  out[2] = n.scale;
  out[3] = n.negative && n.magnitude != 0 ? 0x80 : 0x00;
  const auto high = static_cast<std::uint64_t>(n.magnitude >> 64), low = static_cast<std::uint64_t>(n.magnitude);
  for (int i = 0; i < 8; ++i) {
    out[4 + std::size_t(i)] = std::uint8_t(high >> (8 * i));
    out[12 + std::size_t(i)] = std::uint8_t(low >> (8 * i));
  }
  return out;
}

}  // namespace jet
