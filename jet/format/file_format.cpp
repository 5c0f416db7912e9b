/*
 * Binds one open file's layout, text key order and, where its text is in a code page, the decoding
 * table, so that callers need not branch on the version. The constructor leaves codePage_ null
 * unless the layout keeps text in a code page; every decode and encode call then picks its path by
 * that pointer alone.
 */
#include "jet/format/file_format.h"

#include "jet/error.h"
#include "jet/text_codec.h"

namespace jet::format {

FileFormat::FileFormat(FormatVersion version, std::uint16_t codePage, TextKeyOrder textKeyOrder)
    : layout_(&LayoutOf(version)), textKeyOrder_(textKeyOrder) {
  if (!layout_->textInCodePage) return;
  // Code page 0 in an Access 97 header means the system's ANSI code page: Western.
  codePage_ = text::FindSingleByteCodePage(codePage == 0 ? 1252 : codePage);
  if (!codePage_)
    throw FormatError("the database keeps its text in code page " + std::to_string(codePage) +
                      ", which Tabulon does not read (it reads the single-byte Windows code pages 874 and 1250-1258)");
}

void FileFormat::decodeTextInto(std::span<const std::uint8_t> stored, std::u16string& out) const {
  if (codePage_) text::DecodeSingleByte(*codePage_, stored, out);
  else DecodeTextInto(stored, out);
}

std::u16string FileFormat::decodeText(std::span<const std::uint8_t> stored) const {
  std::u16string out;
  decodeTextInto(stored, out);
  return out;
}

std::vector<std::uint8_t> FileFormat::encodeText(std::u16string_view value, bool compress) const {
  if (codePage_) throw Error(text::ErrorKind::Internal, "internal error: texts in a code page are not written");
  return EncodeText(value, compress);
}

// Outside code-page files a name is plain UCS-2, so it skips the text decoder that decodeText uses
// for values.
std::u16string FileFormat::decodeName(std::span<const std::uint8_t> stored) const {
  if (!codePage_) return DecodeUcs2(stored);
  std::u16string out;
  text::DecodeSingleByte(*codePage_, stored, out);
  return out;
}

}  // namespace jet::format
