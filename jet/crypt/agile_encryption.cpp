#include "jet/crypt/agile_encryption.h"

#include <array>

#include "jet/crypt/block_key.h"
#include "jet/crypt/password_errors.h"

namespace jet::crypt {

namespace {

constexpr std::array<std::uint8_t, 8> kVerifierInputBlock = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr std::array<std::uint8_t, 8> kVerifierHashBlock = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr std::array<std::uint8_t, 8> kKeyValueBlock = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
constexpr std::uint8_t kKeyPad = 0x36;

class AgilePages : public PageCipher {
 public:
  AgilePages(ByteView key, const AgileInfo::KeyData& keyData, std::uint32_t databaseKey)
      : aes_(key), keyData_(keyData), databaseKey_(databaseKey) {}
  void decrypt(std::uint32_t page, std::span<std::uint8_t> data) const override { aes_.decrypt(iv(page), data); }
  void encrypt(std::uint32_t page, std::span<std::uint8_t> data) const override { aes_.encrypt(iv(page), data); }

 private:
  Bytes iv(std::uint32_t page) const {
    return FitLength(Hash(keyData_.hash, {keyData_.salt, PageBlockKey(databaseKey_, page)}), keyData_.blockSize, kKeyPad);
  }
  AesCbc aes_;
  AgileInfo::KeyData keyData_;
  std::uint32_t databaseKey_;
};

// Deciphers one of the password key encryptor's values under the key for `block`.
Bytes Unlock(const AgileInfo::PasswordKey& p, const Bytes& spun, ByteView block, Bytes value) {
  const Bytes key = FitLength(Hash(p.hash, {spun, block}), p.keyBits / 8, kKeyPad);
  AesCbc(key).decrypt(p.salt, value);
  return value;
}

}  // namespace

std::unique_ptr<PageCipher> UnlockAgile(const AgileInfo& info, std::uint32_t databaseKey, std::u16string_view password) {
  const auto& p = info.password;
  // The spun hash is the same for all three blocks: computed once.
  const Bytes spun = IterateHash(p.hash, Hash(p.hash, {p.salt, Utf16Bytes(password)}), p.spinCount);
  const Bytes input = Unlock(p, spun, kVerifierInputBlock, p.encryptedVerifierHashInput);
  const Bytes hash = Unlock(p, spun, kVerifierHashBlock, p.encryptedVerifierHashValue);
  const Bytes expected = Hash(p.hash, {ByteView(input).first(p.salt.size())});
  if (!SameBytes(expected, ByteView(hash).first(expected.size()))) ThrowWrongPassword();
  const Bytes key = Unlock(p, spun, kKeyValueBlock, p.encryptedKeyValue);
  return std::make_unique<AgilePages>(ByteView(key).first(info.keyData.keyBits / 8), info.keyData, databaseKey);
}

}  // namespace jet::crypt
