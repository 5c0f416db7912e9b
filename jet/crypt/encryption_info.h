#pragma once
// The encryption info an encrypted Access 2007-2019 file keeps in its header page: a
// 2-byte length at 0x299 and the info after it, which starts with a version pair naming
// the kind of encryption:
// - 4.4 "agile": an XML descriptor (AES in CBC mode; keys from the password through a
//   salted, iterated hash such as SHA-512 100 000 times; an encrypted verifier),
// - 2.2, 3.2, 4.2 with the CryptoAPI flag and no AES flag: RC4 CryptoAPI (a binary
//   header naming RC4 and SHA-1 and the key size, then a salted verifier).
// Other kinds (standard AES, extensible, Office binary RC4) are named and refused.
#include <cstdint>
#include <variant>

#include "jet/crypt/primitives.h"

namespace jet::crypt {

inline constexpr std::size_t kEncryptionInfoOffset = 0x299;
// Office encryption hashes at most this many characters of a password.
inline constexpr std::size_t kMaxPasswordLength = 255;

struct CryptoApiRc4Info {
  std::uint32_t keyBits = 0;               // 40 to 512, a multiple of 8
  Bytes salt;                              // 16 bytes
  Bytes encryptedVerifier;                 // 16 bytes
  std::uint32_t verifierHashSize = 0;      // 20 (SHA-1)
  Bytes encryptedVerifierHash;             // 20 bytes
};

struct AgileInfo {
  // How the pages are enciphered: AES with the key the password unlocks, each page's IV
  // the hash of `salt` and the page's block key.
  struct KeyData {
    HashKind hash = HashKind::Sha512;
    std::uint32_t keyBits = 0, blockSize = 0;
    Bytes salt;
  } keyData;
  // How the password unlocks that key.
  struct PasswordKey {
    HashKind hash = HashKind::Sha512;
    std::uint32_t keyBits = 0, blockSize = 0, spinCount = 0;
    Bytes salt, encryptedVerifierHashInput, encryptedVerifierHashValue, encryptedKeyValue;
  } password;
};

using EncryptionInfo = std::variant<CryptoApiRc4Info, AgileInfo>;

// The encryption info of a header page (its masked region undone). An Error of kind
// Damaged for a cut or garbled one, FormatError for a kind Tabulon does not read.
EncryptionInfo ReadEncryptionInfo(ByteView page0);

}  // namespace jet::crypt
