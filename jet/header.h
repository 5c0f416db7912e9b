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
