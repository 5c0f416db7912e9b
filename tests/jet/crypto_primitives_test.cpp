// RC4 from libcrypto, the header mask every Jet 4 and ACE file uses (kept as bytes), and
// libcrypto loaded only when an encrypted file needs it.
#include <dlfcn.h>

#include <string_view>

#include <gtest/gtest.h>

#include "jet/crypt/primitives.h"
#include "jet/header.h"
#include "tests/jet/reader_support.h"

namespace {

using namespace readertest;

jet::crypt::Bytes BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(CryptoPrimitives, Rc4GivesThePublishedKeyStreams) {
  struct Case {
    std::string_view key, plain;
    jet::crypt::Bytes cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret", "Attack at dawn", {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    jet::crypt::Bytes data = BytesOf(c.plain);
    jet::crypt::Rc4Stream(BytesOf(c.key)).apply(data);
    EXPECT_EQ(data, c.cipher);
    // The stream goes on where the last call stopped, and applying it again undoes it.
    jet::crypt::Rc4Stream again(BytesOf(c.key));
    again.apply(std::span(data).first(2));
    again.apply(std::span(data).subspan(2));
    EXPECT_EQ(data, BytesOf(c.plain));
  }
}

TEST(CryptoPrimitives, HeaderMaskIsTheRc4KeyStreamOfTheHeaderKey) {
  jet::crypt::Bytes stream(jet::kHeaderMaskedLength, 0);
  jet::crypt::Rc4Stream(jet::crypt::Bytes(std::begin(jet::kHeaderRc4Key), std::end(jet::kHeaderRc4Key))).apply(stream);
  EXPECT_EQ(stream, jet::crypt::Bytes(std::begin(jet::kHeaderMask), std::end(jet::kHeaderMask)));
}

bool CryptoLoaded() { return dlopen("libcrypto.so.3", RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

TEST(CryptoPrimitives, LibcryptoIsLoadedOnlyForAnEncryptedFile) {
  TABULON_REQUIRE_FIXTURE(plain, "jet4/testV2000.mdb");
  TABULON_REQUIRE_FIXTURE(encrypted, "ace/passwordV2010.accdb");
  // A fresh process: the program started again for this test alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (CryptoLoaded()) std::_Exit(3);  // linked into the program after all
        const auto db = OpenFixture(plain);
        for (const auto& e : db->catalog())
          if (e.kind == jet::ObjectKind::UserTable) DumpLines(*db, *db->table(e.name));
        if (CryptoLoaded()) std::_Exit(1);
        const auto locked = OpenFixture(encrypted, u"password");
        std::_Exit(CryptoLoaded() ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
