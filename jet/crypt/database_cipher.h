#pragma once
// Which protection a database's pages have, as its header page says, and the cipher
// that undoes it:
// - Jet 4 with a database key: "encoded" pages (jet_page_encoding.h); no password.
// - Access 2007-2019 with a database key: Office encryption (encryption_info.h), the
//   key made from the password; a missing or wrong password is a PasswordError.
// - otherwise the pages are stored plain (nullptr).
// The Jet 4 database password kept in the header is checked by CheckPassword (header.h).
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "jet/crypt/page_cipher.h"
#include "jet/header.h"

namespace jet {

std::shared_ptr<const PageCipher> OpenPageCipher(const PageFile& file, const Header& header,
                                                 std::u16string_view password);
// The same from the header page itself (its masked region undone), as a new file's
// writer has it before the file can be read.
std::shared_ptr<const PageCipher> OpenPageCipher(std::span<const std::uint8_t> page0, const Header& header,
                                                 std::u16string_view password);

}  // namespace jet
