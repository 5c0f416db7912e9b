#pragma once
// RC4 CryptoAPI encryption (Access 2007 and files converted from it): the base hash
// SHA-1(salt, password); each page RC4-enciphered under SHA-1(base hash, block key)
// cut to the key size (a 40-bit key padded with zeros to 128 bits). The password is
// checked by the verifier: enciphered under the key of block 0, the hash of the
// deciphered verifier must equal the deciphered verifier hash.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "jet/crypt/encryption_info.h"
#include "jet/crypt/page_cipher.h"

namespace jet::crypt {

// The pages' cipher; PasswordError (wrong password) when the verifier refuses `password`.
std::unique_ptr<PageCipher> UnlockCryptoApiRc4(const CryptoApiRc4Info& info, std::uint32_t databaseKey,
                                               std::u16string_view password);

// A fresh key for a new file protected as `page0`'s is (compact, repair): a new random
// salt and verifier, made under `password`, replace those of its RC4 CryptoAPI encryption
// info (page 0 with its masked region undone, changed in place), so every page key
// differs from the source's. Nothing happens for another kind of encryption info.
void RenewCryptoApiRc4Key(std::span<std::uint8_t> page0, std::u16string_view password);

}  // namespace jet::crypt
