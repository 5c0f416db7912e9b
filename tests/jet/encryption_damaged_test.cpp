// Damaged encryption headers: a cut or garbled encryption info, impossible sizes, a
// wrong verifier or database key. Each open fails with an error of the engine's kinds
// (damaged, not a readable database, wrong password), never a crash or a hang; the
// sanitizer build runs these.
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/jet/encryption_support.h"

namespace {

using namespace encryptiontest;
using Kind = text::ErrorKind;
constexpr std::size_t kInfo = kEncryptionInfoOffset + 2;  // the info after its length

std::uint16_t InfoLength(const jet::PageBuffer& page) {
  return static_cast<std::uint16_t>(page[kEncryptionInfoOffset] | page[kEncryptionInfoOffset + 1] << 8);
}
void SetInfoLength(jet::PageBuffer& page, std::size_t length) {
  page[kEncryptionInfoOffset] = std::uint8_t(length & 0xFF);
  page[kEncryptionInfoOffset + 1] = std::uint8_t(length >> 8);
}
void Put32(jet::PageBuffer& page, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) page[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

// The agile descriptor's XML with `from` replaced by `to` (the length follows).
std::function<void(jet::PageBuffer&)> EditXml(std::string from, std::string to) {
  return [from, to](jet::PageBuffer& page) {
    std::string xml(page.begin() + kInfo + 8, page.begin() + kInfo + InfoLength(page));
    const auto at = xml.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    xml.replace(at, from.size(), to);
    ASSERT_LE(kInfo + 8 + xml.size(), page.size());
    std::fill(page.begin() + kInfo + 8, page.end(), 0);
    std::copy(xml.begin(), xml.end(), page.begin() + kInfo + 8);
    SetInfoLength(page, 8 + xml.size());
  };
}

struct Damage {
  const char* what;
  std::function<void(jet::PageBuffer&)> apply;
  Kind kind;
};

// Opens a copy of `fixture` with `damage` done to its header page; the open must fail
// with `kind`, and its message must not show the password.
void ExpectRefused(const testsupport::TempDir& dir, const std::filesystem::path& fixture, const Damage& damage) {
  SCOPED_TRACE(damage.what);
  const auto copy = dir.copy(fixture);
  jet::PageBuffer page = HeaderPage(copy);
  damage.apply(page);
  WriteHeaderPage(copy, page);
  try {
    (void)readertest::OpenFixture(copy, u"password");
    ADD_FAILURE() << "opened";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.kind(), damage.kind) << e.what();
    EXPECT_EQ(std::string(e.what()).find("password\""), std::string::npos) << e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not an engine error: " << e.what();
  }
}

TEST(DamagedEncryption, GarbledAgileDescriptorsAreRefused) {
  TABULON_REQUIRE_FIXTURE(file, "ace/passwordV2010.accdb");
  testsupport::TempDir dir;
  const Damage damages[] = {
      {"no info", [](jet::PageBuffer& p) { SetInfoLength(p, 0); }, Kind::Damaged},
      {"info past the page", [](jet::PageBuffer& p) { SetInfoLength(p, 0xFFFF); }, Kind::Damaged},
      {"XML cut short", [](jet::PageBuffer& p) { SetInfoLength(p, 300); }, Kind::Damaged},
      {"XML cut inside an attribute", [](jet::PageBuffer& p) { SetInfoLength(p, InfoLength(p) - 120); }, Kind::Damaged},
      {"unknown version", [](jet::PageBuffer& p) { p[kInfo] = 9; p[kInfo + 2] = 9; }, Kind::Damaged},
      {"extensible encryption", [](jet::PageBuffer& p) { p[kInfo + 2] = 3; }, Kind::NotADatabase},
      {"reserved value", [](jet::PageBuffer& p) { Put32(p, kInfo + 4, 0x41); }, Kind::Damaged},
      {"endless spin count", EditXml("spinCount=\"100000\"", "spinCount=\"4000000000\""), Kind::Damaged},
      {"spin count not a number", EditXml("spinCount=\"100000\"", "spinCount=\"1e5\""), Kind::Damaged},
      {"no spin count", EditXml("spinCount=\"100000\"", ""), Kind::Damaged},
      {"odd key size", EditXml("keyBits=\"256\"", "keyBits=\"100\""), Kind::Damaged},
      {"another cipher", EditXml("cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"DES\""), Kind::NotADatabase},
      {"another hash", EditXml("hashAlgorithm=\"SHA512\"", "hashAlgorithm=\"SHA999\""), Kind::NotADatabase},
      {"salt not Base64", EditXml("saltValue=\"DAyc", "saltValue=\"!!!!"), Kind::Damaged},
      {"key value too short", EditXml("encryptedKeyValue=\"", "encryptedKeyValue=\"AAAA\" x=\""), Kind::Damaged},
      {"no password key", EditXml("<p:encryptedKey", "<p:somethingElse"), Kind::Damaged},
      {"a certificate instead",
       EditXml("keyEncryptor/password\"><p:", "keyEncryptor/certificate\"><p:"), Kind::NotADatabase},
      {"no key data", EditXml("<keyData", "<keyDatum"), Kind::Damaged},
      {"unterminated tag", EditXml("<keyData saltSize=\"16\"", "<keyData saltSize=\"16"), Kind::Damaged},
      // A changed verifier cannot be told from a wrong password.
      {"wrong verifier", EditXml("encryptedVerifierHashValue=\"C", "encryptedVerifierHashValue=\"D"), Kind::WrongPassword},
  };
  for (const auto& damage : damages) ExpectRefused(dir, file, damage);
}

TEST(DamagedEncryption, GarbledCryptoApiHeadersAreRefused) {
  TABULON_REQUIRE_FIXTURE(file, "ace/agileEncryptedV2010.accdb");
  testsupport::TempDir dir;
  constexpr std::size_t kHeader = kInfo + 12;               // the EncryptionHeader
  const std::size_t verifier = kHeader + 126;               // its size in the fixture
  const Damage damages[] = {
      {"cut before the verifier", [](jet::PageBuffer& p) { SetInfoLength(p, 100); }, Kind::Damaged},
      {"cut inside the verifier hash", [](jet::PageBuffer& p) { SetInfoLength(p, InfoLength(p) - 5); }, Kind::Damaged},
      {"AES flag", [](jet::PageBuffer& p) { Put32(p, kInfo + 4, 0x24); }, Kind::NotADatabase},
      {"no CryptoAPI flag", [](jet::PageBuffer& p) { Put32(p, kInfo + 4, 0); }, Kind::NotADatabase},
      {"huge header size", [](jet::PageBuffer& p) { Put32(p, kInfo + 8, 0xFFFFFFF0u); }, Kind::Damaged},
      {"tiny header size", [](jet::PageBuffer& p) { Put32(p, kInfo + 8, 8); }, Kind::Damaged},
      {"AES algorithm", [](jet::PageBuffer& p) { Put32(p, kHeader + 8, 0x660E); }, Kind::NotADatabase},
      {"MD5 hash", [](jet::PageBuffer& p) { Put32(p, kHeader + 12, 0x8003); }, Kind::NotADatabase},
      {"7-bit key", [](jet::PageBuffer& p) { Put32(p, kHeader + 16, 7); }, Kind::Damaged},
      {"4096-bit key", [](jet::PageBuffer& p) { Put32(p, kHeader + 16, 4096); }, Kind::Damaged},
      {"salt of 15 bytes", [=](jet::PageBuffer& p) { Put32(p, verifier, 15); }, Kind::Damaged},
      {"verifier hash of 0 bytes", [=](jet::PageBuffer& p) { Put32(p, verifier + 36, 0); }, Kind::Damaged},
      {"verifier hash of 99 bytes", [=](jet::PageBuffer& p) { Put32(p, verifier + 36, 99); }, Kind::Damaged},
      {"wrong verifier", [=](jet::PageBuffer& p) { p[verifier + 20] ^= 0x01; }, Kind::WrongPassword},
      {"wrong salt", [=](jet::PageBuffer& p) { p[verifier + 4] ^= 0x80; }, Kind::WrongPassword},
  };
  for (const auto& damage : damages) ExpectRefused(dir, file, damage);
}

// A database key that is not the one the pages were enciphered under, or enciphered
// pages changed on disk, give garbage pages: the reader calls them damage.
TEST(DamagedEncryption, WrongPageKeysAndGarbledPagesAreDamage) {
  testsupport::TempDir dir;
  const auto files = EncryptedFixtures();
  if (files.empty()) GTEST_SKIP() << "no encrypted fixtures (set TABULON_FIXTURES)";
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    ExpectRefused(dir, file, {"another database key", [](jet::PageBuffer& p) { p[jet::kHeaderKeyOffset] ^= 0x5A; }, Kind::Damaged});
    const auto copy = dir.copy(file);
    std::fstream f(copy, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(2 * jet::kPageSize + 100);
    f.put(char(0x42)).put(char(0x24));  // inside the catalog's definition page
    f.close();
    try {
      const auto db = readertest::OpenFixture(copy, u"password");
      for (const auto& table : readertest::UserTables(*db)) (void)readertest::DumpLines(*db, *db->table(table));
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.kind(), Kind::Damaged) << e.what();
    }
  }
}

// Random bytes changed in the encryption info: whatever is read, an engine error or a
// file that opens, never anything else.
TEST(DamagedEncryption, RandomChangesToTheEncryptionInfoNeverCrash) {
  testsupport::TempDir dir;
  std::mt19937 random(20261216);
  int checked = 0;
  // Agile opens that get past the descriptor spin the password hash 100 000 times: fewer rounds.
  for (const auto& [name, rounds] : {std::pair{"ace/agileEncryptedV2010.accdb", 150}, std::pair{"ace/passwordV2010.accdb", 25}}) {
    const auto file = testsupport::Fixture(name);
    if (!file) continue;
    SCOPED_TRACE(name);
    const auto copy = dir.copy(*file);
    const jet::PageBuffer original = HeaderPage(*file);
    const std::size_t length = InfoLength(original) + 2;
    for (int round = 0; round < rounds; ++round) {
      jet::PageBuffer page = original;
      const int changes = 1 + int(random() % 4);
      for (int c = 0; c < changes; ++c)
        page[kEncryptionInfoOffset + random() % length] = static_cast<std::uint8_t>(random());
      WriteHeaderPage(copy, page);
      try {
        const auto db = readertest::OpenFixture(copy, u"password");
        for (const auto& table : readertest::UserTables(*db)) (void)readertest::DumpLines(*db, *db->table(table));
      } catch (const jet::Error&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << "round " << round << ": not an engine error: " << e.what();
      }
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no encrypted fixtures (set TABULON_FIXTURES)";
}

}  // namespace
