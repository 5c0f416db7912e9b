#pragma once
// Page 0 of a Jet file: format check, version, the masked header region, code page,
// sort order, database key and password.
#include <cstdint>
#include <string>
#include <string_view>

#include "jet/format/layout.h"
#include "jet/page_file.h"

namespace jet {

// "Access 2010 (ACE 14)"; an unknown code is named by its number.
std::string FormatVersionName(std::uint8_t version);

struct Header {
  std::uint8_t version = 1;        // a FormatVersion
  // ACE files (Access 2007 and later) share the Jet 4 page layouts and add column kinds.
  bool ace() const { return version >= static_cast<std::uint8_t>(FormatVersion::Ace12); }
  FormatVersion format() const { return static_cast<FormatVersion>(version); }
  std::uint16_t codePage = 1252;
  std::uint32_t sortOrder = 0x409; // collation id (General = 0x409)
  std::uint8_t sortOrderVersion = 0;  // General: 0 Access 2000-2007, 1 Access 2010+
  std::uint32_t databaseKey = 0;   // non-zero: pages are encrypted (jet/crypt/database_cipher.h)
  std::u16string password;         // empty when the database has none
  bool jet3() const { return version == static_cast<std::uint8_t>(FormatVersion::Jet3); }
  double created = 0;              // creation date (OLE date), source of the password mask
};

// Offsets within page 0 (after unmasking).
inline constexpr std::size_t kHeaderVersionOffset = 0x14;
inline constexpr std::size_t kHeaderMaskedOffset = 0x18;
inline constexpr std::size_t kHeaderMaskedLength = 128;
// The header region is masked by XOR with the RC4 key stream of the key 0x6b39dac7, the
// same in every file; kept as its 128 bytes, so a plain file opens without libcrypto
// (tests/jet/crypto_primitives_test checks them against libcrypto's RC4).
inline constexpr std::uint8_t kHeaderRc4Key[4] = {0xC7, 0xDA, 0x39, 0x6B};
inline constexpr std::uint8_t kHeaderMask[kHeaderMaskedLength] = {
    0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08, 0xC2, 0x55, 0xEB, 0xA9, 0x67, 0x72, 0x43, 0x3F, 0x00, 0x9C,
    0x7A, 0x9F, 0x90, 0xFF, 0x80, 0x9A, 0x31, 0xC5, 0x79, 0xBA, 0xED, 0x30, 0xBC, 0xDF, 0xCC, 0x9D,
    0x63, 0xD9, 0xE4, 0xC3, 0x7B, 0x42, 0xFB, 0x8A, 0xBC, 0x4E, 0x86, 0xFB, 0xEC, 0x37, 0x5D, 0x44,
    0x9C, 0xFA, 0xC6, 0x5E, 0x28, 0xE6, 0x13, 0xB6, 0x8A, 0x60, 0x54, 0x94, 0x7B, 0x36, 0xF5, 0x72,
    0xDF, 0xB1, 0x77, 0xF4, 0x13, 0x43, 0xCF, 0xAF, 0xB1, 0x33, 0x34, 0x61, 0x79, 0x5B, 0x92, 0xB5,
    0x7C, 0x2A, 0x05, 0xF1, 0x7C, 0x99, 0x01, 0x1B, 0x98, 0xFD, 0x12, 0x4F, 0x4A, 0x94, 0x6C, 0x3E,
    0x60, 0x26, 0x5F, 0x95, 0xF8, 0xD0, 0x89, 0x24, 0x85, 0x67, 0xC6, 0x1F, 0x27, 0x44, 0xD2, 0xEE,
    0xCF, 0x65, 0xED, 0xFF, 0x07, 0xC7, 0x46, 0xA1, 0x78, 0x16, 0x0C, 0xED, 0xE9, 0x2D, 0x62, 0xD4,
};
inline constexpr std::size_t kHeaderCodePageOffset = 0x3C;
inline constexpr std::size_t kHeaderKeyOffset = 0x3E;
inline constexpr std::size_t kHeaderPasswordOffset = 0x42;
inline constexpr std::size_t kHeaderPasswordLength = 40;
inline constexpr std::size_t kHeaderSortOrderOffset = 0x6E;
inline constexpr std::size_t kHeaderSortOrderVersionOffset = 0x71;
inline constexpr std::size_t kHeaderCreatedOffset = 0x72;
// Access 97 (Jet 3): a two-byte sort order, a 20-byte password of one byte per character.
inline constexpr std::size_t kJet3HeaderSortOrderOffset = 0x3A;
inline constexpr std::size_t kJet3HeaderPasswordLength = 20;

// Undoes (or applies: RC4 is symmetric) the masking of the header region in place.
void ToggleHeaderMask(std::span<std::uint8_t> page0);

// Reads and checks page 0. FormatError for anything but a Jet 3, Jet 4 or ACE database.
Header ReadHeader(const PageFile& file);

// Gives the pager what page 0 says: the format (page size, code page, text key order).
void UseHeader(PageFile& file, const Header& header);

// Writes `password` (at most 20 characters; empty: none) into page 0 as stored (masked).
void SetHeaderPassword(std::span<std::uint8_t> page0, std::u16string_view password);

// PasswordError unless `given` is the database password (ignored when it has none).
void CheckPassword(const Header& header, std::u16string_view given);

}  // namespace jet
