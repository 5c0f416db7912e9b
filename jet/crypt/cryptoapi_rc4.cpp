#include "jet/crypt/cryptoapi_rc4.h"

#include <algorithm>

#include "jet/crypt/block_key.h"
#include "jet/crypt/password_errors.h"

namespace jet::crypt {

namespace {

class CryptoApiRc4Pages : public PageCipher {
 public:
  CryptoApiRc4Pages(Bytes baseHash, std::uint32_t keyBits, std::uint32_t databaseKey)
      : baseHash_(std::move(baseHash)), keyBits_(keyBits), databaseKey_(databaseKey) {}

  Bytes key(ByteView block) const {
    Bytes k = FitLength(Hash(HashKind::Sha1, {baseHash_, block}), keyBits_ / 8, 0);
    if (keyBits_ == 40) k.resize(16, 0);
    return k;
  }
  void decrypt(std::uint32_t page, std::span<std::uint8_t> data) const override { apply(page, data); }
  void encrypt(std::uint32_t page, std::span<std::uint8_t> data) const override { apply(page, data); }

 private:
  void apply(std::uint32_t page, std::span<std::uint8_t> data) const {
    Rc4Stream(key(PageBlockKey(databaseKey_, page))).apply(data);
  }
  Bytes baseHash_;
  std::uint32_t keyBits_;
  std::uint32_t databaseKey_;
};

}  // namespace

std::unique_ptr<PageCipher> UnlockCryptoApiRc4(const CryptoApiRc4Info& info, std::uint32_t databaseKey,
                                               std::u16string_view password) {
  auto pages = std::make_unique<CryptoApiRc4Pages>(Hash(HashKind::Sha1, {info.salt, Utf16Bytes(password)}),
                                                   info.keyBits, databaseKey);
  Rc4Stream stream(pages->key(PageBlockKey(0, 0)));
  Bytes verifier = info.encryptedVerifier, verifierHash = info.encryptedVerifierHash;
  stream.apply(verifier);
  stream.apply(verifierHash);
  const Bytes expected = Hash(HashKind::Sha1, {verifier});
  const std::size_t n = info.verifierHashSize;
  if (!SameBytes(ByteView(expected).first(n), ByteView(verifierHash).first(n))) ThrowWrongPassword();
  return pages;
}

void RenewCryptoApiRc4Key(std::span<std::uint8_t> page0, std::u16string_view password) {
  const EncryptionInfo parsed = ReadEncryptionInfo(page0);
  const auto* info = std::get_if<CryptoApiRc4Info>(&parsed);
  if (!info) return;
  // Where ReadEncryptionInfo found them: after the length, version, flags and header.
  std::uint8_t* stored = page0.data() + kEncryptionInfoOffset + 2;
  const std::size_t headerSize = std::size_t(stored[8] | stored[9] << 8 | stored[10] << 16 | stored[11] << 24);
  std::uint8_t* verifierAt = stored + 12 + headerSize;
  const Bytes salt = RandomBytes(16), verifier = RandomBytes(16);
  const CryptoApiRc4Pages pages(Hash(HashKind::Sha1, {salt, Utf16Bytes(password)}), info->keyBits, 0);
  Rc4Stream stream(pages.key(PageBlockKey(0, 0)));
  Bytes encryptedVerifier = verifier, encryptedHash = Hash(HashKind::Sha1, {verifier});
  stream.apply(encryptedVerifier);
  stream.apply(encryptedHash);
  std::copy(salt.begin(), salt.end(), verifierAt + 4);
  std::copy(encryptedVerifier.begin(), encryptedVerifier.end(), verifierAt + 20);
  std::copy(encryptedHash.begin(), encryptedHash.end(), verifierAt + 40);
}

}  // namespace jet::crypt
