#pragma once
// The codec between a page as stored and a page as the engine reads it. An encrypted
// database stores every page but page 0 (the header) enciphered under a key that
// depends on the page's number; the pager deciphers each page it reads from the file
// and the write side enciphers each page on its way out, so everything above works on
// plain pages. Implementations: jet_page_encoding.h (Jet 4 "encoded" databases),
// cryptoapi_rc4.h and agile_encryption.h (Access 2007-2019 files with a password).
#include <cstdint>
#include <span>

namespace jet {

class PageCipher {
 public:
  virtual ~PageCipher() = default;
  // In place; `page` is never 0. Callable from several threads at once.
  virtual void decrypt(std::uint32_t page, std::span<std::uint8_t> data) const = 0;
  virtual void encrypt(std::uint32_t page, std::span<std::uint8_t> data) const = 0;
};

}  // namespace jet
