#include "jet/crypt/libcrypto.h"

#include <string>

#include "jet/error.h"
#include "text/shared_library.h"

namespace jet::crypt {

namespace {

constexpr const char* kLibrary = "libcrypto.so.3";

[[noreturn]] void CannotLoad(const std::string& why) {
  throw Error(text::ErrorKind::FileOpen,
              std::string("the cryptography library ") + kLibrary + ", which encrypted databases need, cannot be loaded: " + why,
              kLibrary);
}

LibCrypto Load() {
  text::SharedLibrary library({kLibrary, "libcrypto.so"});
  if (!library.loaded()) CannotLoad(library.error());
  LibCrypto c{
      .sha1 = library.function<decltype(c.sha1)>("EVP_sha1"),
      .sha256 = library.function<decltype(c.sha256)>("EVP_sha256"),
      .sha384 = library.function<decltype(c.sha384)>("EVP_sha384"),
      .sha512 = library.function<decltype(c.sha512)>("EVP_sha512"),
      .mdFetch = library.function<decltype(c.mdFetch)>("EVP_MD_fetch"),
      .mdSize = library.function<decltype(c.mdSize)>("EVP_MD_get_size"),
      .mdContextNew = library.function<decltype(c.mdContextNew)>("EVP_MD_CTX_new"),
      .mdContextFree = library.function<decltype(c.mdContextFree)>("EVP_MD_CTX_free"),
      .digestInit = library.function<decltype(c.digestInit)>("EVP_DigestInit_ex"),
      .digestUpdate = library.function<decltype(c.digestUpdate)>("EVP_DigestUpdate"),
      .digestFinal = library.function<decltype(c.digestFinal)>("EVP_DigestFinal_ex"),
      .decodeBase64 = library.function<decltype(c.decodeBase64)>("EVP_DecodeBlock"),
      .aes128Cbc = library.function<decltype(c.aes128Cbc)>("EVP_aes_128_cbc"),
      .aes192Cbc = library.function<decltype(c.aes192Cbc)>("EVP_aes_192_cbc"),
      .aes256Cbc = library.function<decltype(c.aes256Cbc)>("EVP_aes_256_cbc"),
      .cipherContextNew = library.function<decltype(c.cipherContextNew)>("EVP_CIPHER_CTX_new"),
      .cipherContextFree = library.function<decltype(c.cipherContextFree)>("EVP_CIPHER_CTX_free"),
      .cipherSetPadding = library.function<decltype(c.cipherSetPadding)>("EVP_CIPHER_CTX_set_padding"),
      .cipherInit = library.function<decltype(c.cipherInit)>("EVP_CipherInit_ex"),
      .cipherUpdate = library.function<decltype(c.cipherUpdate)>("EVP_CipherUpdate"),
      .rc4SetKey = library.function<decltype(c.rc4SetKey)>("RC4_set_key"),
      .rc4 = library.function<decltype(c.rc4)>("RC4"),
      .constantTimeCompare = library.function<decltype(c.constantTimeCompare)>("CRYPTO_memcmp"),
      .randomBytes = library.function<decltype(c.randomBytes)>("RAND_bytes"),
  };
  if (!library.missing().empty()) CannotLoad("it has no " + library.missing());
  return c;
}

}  // namespace

const LibCrypto& Crypto() {
  static const LibCrypto crypto = Load();  // a failed load throws and is tried again next time
  return crypto;
}

}  // namespace jet::crypt
