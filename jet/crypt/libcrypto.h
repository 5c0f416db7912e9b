#pragma once
// OpenSSL's libcrypto, loaded when the first encrypted database needs a hash, AES or RC4:
// a process that opens only plain files does not pay for loading and relocating it
// (about 2.5 million instructions of every start). Only the declarations come from
// OpenSSL's headers; the library stays a dependency of the package.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
// RC4 sits in OpenSSL 3's deprecated low-level interface (EVP's needs the legacy provider).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

namespace jet::crypt {

struct LibCrypto {
  decltype(&::EVP_sha1) sha1;
  decltype(&::EVP_sha256) sha256;
  decltype(&::EVP_sha384) sha384;
  decltype(&::EVP_sha512) sha512;
  decltype(&::EVP_MD_fetch) mdFetch;
  decltype(&::EVP_MD_get_size) mdSize;
  decltype(&::EVP_MD_CTX_new) mdContextNew;
  decltype(&::EVP_MD_CTX_free) mdContextFree;
  decltype(&::EVP_DigestInit_ex) digestInit;
  decltype(&::EVP_DigestUpdate) digestUpdate;
  decltype(&::EVP_DigestFinal_ex) digestFinal;
  decltype(&::EVP_DecodeBlock) decodeBase64;
  decltype(&::EVP_aes_128_cbc) aes128Cbc;
  decltype(&::EVP_aes_192_cbc) aes192Cbc;
  decltype(&::EVP_aes_256_cbc) aes256Cbc;
  decltype(&::EVP_CIPHER_CTX_new) cipherContextNew;
  decltype(&::EVP_CIPHER_CTX_free) cipherContextFree;
  decltype(&::EVP_CIPHER_CTX_set_padding) cipherSetPadding;
  decltype(&::EVP_CipherInit_ex) cipherInit;
  decltype(&::EVP_CipherUpdate) cipherUpdate;
  decltype(&::RC4_set_key) rc4SetKey;
  decltype(&::RC4) rc4;
  decltype(&::CRYPTO_memcmp) constantTimeCompare;
  decltype(&::RAND_bytes) randomBytes;
};

// The library's functions, loaded on the first call. Throws jet::Error (kind FileOpen,
// naming the library and the loader's reason) when it cannot be loaded.
const LibCrypto& Crypto();

}  // namespace jet::crypt
