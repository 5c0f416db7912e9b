#include "jet/header.h"

#include <array>
#include <cstring>

#include "jet/byte_io.h"
#include "jet/error.h"
#include "jet/text_key_order.h"

namespace jet {

namespace {

constexpr char kJetMagic[] = "Standard Jet DB";
constexpr char kAceMagic[] = "Standard ACE DB";

}  // namespace

std::string FormatVersionName(std::uint8_t version) {
  switch (version) {
    case 0: return "Access 97 (Jet 3)";
    case 2: return "Access 2007 (ACE 12)";
    case 3: return "Access 2010 (ACE 14)";
    case 4: return "Access 2013 (ACE 15)";
    case 5: return "Access 2016 (ACE 16)";
    case 6: return "Access 2019 (ACE 17)";
    default: return "an unknown version (" + std::to_string(version) + ")";
  }
}

namespace {

// The password is XOR-ed with the integer part of the creation date, little-endian.
std::array<std::uint8_t, 4> PasswordMask(double created) {
  std::array<std::uint8_t, 4> mask{};
  if (created > -2147483648.0 && created < 2147483648.0) {
    const auto m = static_cast<std::uint32_t>(static_cast<std::int32_t>(created));
    for (int i = 0; i < 4; ++i) mask[std::size_t(i)] = static_cast<std::uint8_t>(m >> (8 * i));
  }
  return mask;
}

}  // namespace

void ToggleHeaderMask(std::span<std::uint8_t> page0) {
  const auto region = page0.subspan(kHeaderMaskedOffset, kHeaderMaskedLength);
  for (std::size_t i = 0; i < region.size(); ++i) region[i] ^= kHeaderMask[i];
}

namespace {

// Access 97: the password is masked by the header mask alone, one byte per character
// in the file's code page.
void ReadJet3Header(ByteSpan b, Header& h) {
  h.sortOrder = U16(b, kJet3HeaderSortOrderOffset);
  const format::FileFormat format(FormatVersion::Jet3, h.codePage);
  std::size_t length = 0;
  while (length < kJet3HeaderPasswordLength && b[kHeaderPasswordOffset + length] != 0) ++length;
  h.password = format.decodeName(b.subspan(kHeaderPasswordOffset, length));
}

}  // namespace

Header ReadHeader(const PageFile& file) {
  if (file.pageCount() < 1)
    throw FormatError("not an Access database: the file is too short");
  PageBuffer page = *file.rawPage(0);
  const bool jet = std::memcmp(page.data() + 4, kJetMagic, sizeof kJetMagic) == 0;
  const bool ace = std::memcmp(page.data() + 4, kAceMagic, sizeof kAceMagic) == 0;
  if (page[0] != 0 || page[1] != 1 || (!jet && !ace))
    throw FormatError("not an Access database: the file header is not an Access database header");
  Header h;
  h.version = page[kHeaderVersionOffset];
  const bool known = jet ? h.version <= static_cast<std::uint8_t>(FormatVersion::Jet4)
                         : h.version >= static_cast<std::uint8_t>(FormatVersion::Ace12) &&
                               h.version <= static_cast<std::uint8_t>(FormatVersion::Ace17);
  if (!known)
    throw FormatError(text::ErrorKind::UnknownVersion, "not a readable Access database: the file is " + FormatVersionName(h.version) +
                      (jet ? " with a Jet header" : " with an ACE header") +
                      "; Access 97 (Jet 3), Access 2000-2003 (Jet 4) and Access 2007-2019 (ACE) files are supported", std::to_string(h.version));
  const std::size_t pageSize = format::LayoutOf(h.format()).pageSize;
  if (static_cast<std::uint64_t>(file.pageCount()) * kPageSize < 3u * pageSize)
    throw FormatError("not an Access database: the file is too short");
  ToggleHeaderMask(page);
  const ByteSpan b(page);
  h.codePage = U16(b, kHeaderCodePageOffset);
  h.databaseKey = U32(b, kHeaderKeyOffset);
  if (h.jet3()) {
    ReadJet3Header(b, h);
    return h;
  }
  h.sortOrder = U16(b, kHeaderSortOrderOffset);
  h.sortOrderVersion = U8(b, kHeaderSortOrderVersionOffset);
  h.created = F64(b, kHeaderCreatedOffset);
  // An ACE file with a database password encrypts its pages under a key made from the
  // password (jet/crypt/database_cipher.h); its header keeps no password in the Jet 4 form.
  if (h.ace()) return h;

  const auto mask = PasswordMask(h.created);
  for (std::size_t i = 0; i + 1 < kHeaderPasswordLength; i += 2) {
    const auto lo = static_cast<std::uint8_t>(b[kHeaderPasswordOffset + i] ^ mask[i % 4]);
    const auto hi = static_cast<std::uint8_t>(b[kHeaderPasswordOffset + i + 1] ^ mask[(i + 1) % 4]);
    const char16_t c = static_cast<char16_t>(lo | (hi << 8));
    if (c == 0) break;
    h.password.push_back(c);
  }
  return h;
}

void UseHeader(PageFile& file, const Header& header) {
  file.setFormat(format::FileFormat(header.format(), header.codePage,
                                    TextKeyOrderOf(header).value_or(TextKeyOrder::General)));
}

void SetHeaderPassword(std::span<std::uint8_t> page0, std::u16string_view password) {
  if (password.size() > kHeaderPasswordLength / 2)
    throw Error(text::ErrorKind::PasswordTooLong, "a database password has at most " + std::to_string(kHeaderPasswordLength / 2) + " characters", std::to_string(kHeaderPasswordLength / 2));
  ToggleHeaderMask(page0);
  double created = 0;
  std::memcpy(&created, page0.data() + kHeaderCreatedOffset, sizeof created);
  const auto mask = PasswordMask(created);
  for (std::size_t i = 0; i < kHeaderPasswordLength; ++i) {
    const char16_t c = i / 2 < password.size() ? password[i / 2] : u'\0';
    const auto byte = static_cast<std::uint8_t>(i % 2 ? c >> 8 : c & 0xFF);
    page0[kHeaderPasswordOffset + i] = static_cast<std::uint8_t>(byte ^ mask[i % 4]);
  }
  ToggleHeaderMask(page0);
}

void CheckPassword(const Header& header, std::u16string_view given) {
  if (header.password.empty()) return;
  if (given.empty())
    throw PasswordError(text::ErrorKind::PasswordRequired,
                        "the database is protected by a password: a password is required to open it");
  if (given != header.password)
    throw PasswordError(text::ErrorKind::WrongPassword, "wrong database password");
}

}  // namespace jet
