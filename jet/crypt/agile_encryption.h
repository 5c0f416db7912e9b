#pragma once
// Agile encryption (Access 2010 and later): the pages are AES-CBC-enciphered under a
// random key that the file keeps enciphered under a key made from the password. A
// password key for a block of 8 constant bytes is H(H(salt, password) iterated
// spinCount times, block), cut or padded with 0x36 to the key size; the verifier (a
// random input and its hash, each enciphered under its own block's key) checks the
// password before the data key is unlocked. Each page's IV is H(keyData salt, the
// page's block key) cut to the block size.
#include <cstdint>
#include <memory>
#include <string_view>

#include "jet/crypt/encryption_info.h"
#include "jet/crypt/page_cipher.h"

namespace jet::crypt {

// The pages' cipher; PasswordError (wrong password) when the verifier refuses `password`.
std::unique_ptr<PageCipher> UnlockAgile(const AgileInfo& info, std::uint32_t databaseKey, std::u16string_view password);

}  // namespace jet::crypt
