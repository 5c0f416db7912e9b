#include "text/code_pages.h"

namespace text {

const SingleByteCodePage* FindSingleByteCodePage(std::uint16_t number) {
  for (const auto& page : kSingleByteCodePages)
    if (page.number == number) return &page;
  return nullptr;
}

void DecodeSingleByte(const SingleByteCodePage& page, std::span<const std::uint8_t> bytes, std::u16string& out) {
  out.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    out[i] = b < 0x80 ? char16_t(b) : page.upperHalf[b - 0x80u];
  }
}

}  // namespace text
