#pragma once
// Little- and big-endian integers in page buffers. Jet keeps numbers little-endian;
// index entries use big-endian page pointers.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace jet::write {

constexpr std::size_t kPageSize = 4096;
constexpr std::uint32_t kMaxFilePages = std::uint32_t((std::uint64_t(1) << 31) / kPageSize);  // 2 GB
using ByteVec = std::vector<std::uint8_t>;

inline std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t Get24(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (std::uint32_t(p[2]) << 16); }
inline std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
inline void Put16(std::uint8_t* p, std::uint32_t v) { p[0] = std::uint8_t(v); p[1] = std::uint8_t(v >> 8); }
inline void Put24(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v); p[1] = std::uint8_t(v >> 8); p[2] = std::uint8_t(v >> 16);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint32_t Get32BE(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline void Put32BE(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * (3 - i)));
}

// Appends to a growing byte vector.
class ByteWriter {
 public:
  ByteVec& bytes() { return out_; }
  void u8(std::uint32_t v) { out_.push_back(std::uint8_t(v)); }
  void u16(std::uint32_t v) { u8(v); u8(v >> 8); }
  void u32(std::uint32_t v) { u16(v); u16(v >> 16); }
  void raw(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  void utf16(std::u16string_view s) { for (char16_t c : s) u16(c); }
  std::size_t size() const { return out_.size(); }
 private:
  ByteVec out_;
};

// Row pointer as kept in table definitions and long-value headers: page << 8 | row.
inline std::uint32_t RowPointer(std::uint32_t page, std::uint32_t row) { return (page << 8) | (row & 0xFF); }

}  // namespace jet::write
