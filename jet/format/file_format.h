#pragma once
// The format of one open file: its version's layout, the sort order of its text keys
// and, for Access 97 files, the code page its text is stored in. Every reader of a
// stored text or name decodes it here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/format/layout.h"
#include "jet/text_key_order.h"
#include "text/code_pages.h"

namespace jet::format {

class FileFormat {
 public:
  FileFormat() = default;
  // FormatError when a Jet 3 file names a code page Tabulon does not know.
  FileFormat(FormatVersion version, std::uint16_t codePage, TextKeyOrder textKeyOrder = TextKeyOrder::General);

  const Layout& layout() const { return *layout_; }
  TextKeyOrder textKeyOrder() const { return textKeyOrder_; }
  std::size_t pageSize() const { return layout_->pageSize; }

  // A Text or Memo value as stored.
  void decodeTextInto(std::span<const std::uint8_t> stored, std::u16string& out) const;
  std::u16string decodeText(std::span<const std::uint8_t> stored) const;
  // A Text or Memo value as the writer stores it (`EncodeText`); Error for a format
  // whose texts are in a code page (Access 97 files are not written).
  std::vector<std::uint8_t> encodeText(std::u16string_view text, bool compress) const;
  // A name in a table definition or a property blob (UCS-2 from Jet 4 on).
  std::u16string decodeName(std::span<const std::uint8_t> stored) const;

 private:
  const Layout* layout_ = &LayoutOf(FormatVersion::Jet4);
  const text::SingleByteCodePage* codePage_ = nullptr;
  TextKeyOrder textKeyOrder_ = TextKeyOrder::General;
};

}  // namespace jet::format
