#pragma once
// Jet 4 "encoded" databases: every page but the header RC4-enciphered under its block
// key (the header's database key XOR the page number). No password is involved.
#include <cstdint>
#include <memory>

#include "jet/crypt/page_cipher.h"

namespace jet::crypt {

std::unique_ptr<PageCipher> JetPageEncoding(std::uint32_t databaseKey);

}  // namespace jet::crypt
