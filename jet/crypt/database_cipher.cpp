#include "jet/crypt/database_cipher.h"

#include "jet/crypt/agile_encryption.h"
#include "jet/crypt/cryptoapi_rc4.h"
#include "jet/crypt/encryption_info.h"
#include "jet/crypt/jet_page_encoding.h"
#include "jet/crypt/password_errors.h"
#include "jet/error.h"

namespace jet {

namespace crypt {

void ThrowPasswordRequired() {
  throw PasswordError(text::ErrorKind::PasswordRequired,
                      "the database is encrypted with a password: the password is required to open it");
}

void ThrowWrongPassword() {
  throw PasswordError(text::ErrorKind::WrongPassword, "wrong database password: the database cannot be decrypted");
}

}  // namespace crypt

std::shared_ptr<const PageCipher> OpenPageCipher(const PageFile& file, const Header& header,
                                                 std::u16string_view password) {
  if (header.databaseKey == 0) return nullptr;
  if (!header.ace()) return crypt::JetPageEncoding(header.databaseKey);
  PageBuffer page0 = *file.rawPage(0);
  ToggleHeaderMask(page0);
  return OpenPageCipher(page0, header, password);
}

std::shared_ptr<const PageCipher> OpenPageCipher(std::span<const std::uint8_t> page0, const Header& header,
                                                 std::u16string_view password) {
  if (header.databaseKey == 0) return nullptr;
  if (!header.ace()) return crypt::JetPageEncoding(header.databaseKey);
  const crypt::EncryptionInfo info = crypt::ReadEncryptionInfo(page0);
  if (password.empty()) crypt::ThrowPasswordRequired();
  password = password.substr(0, crypt::kMaxPasswordLength);
  if (const auto* agile = std::get_if<crypt::AgileInfo>(&info))
    return crypt::UnlockAgile(*agile, header.databaseKey, password);
  return crypt::UnlockCryptoApiRc4(std::get<crypt::CryptoApiRc4Info>(info), header.databaseKey, password);
}

}  // namespace jet
