// Encrypted Access 2007-2019 files and Jet 4 passwords: which protection each fixture
// has, opening with the right password only, and every table read as mdb-reader reads
// it. mdbtools cannot decrypt Office encryption (it deciphers the pages as a Jet 4
// encoded database would be), so mdb-reader, which decrypts both kinds with a
// password, is the independent reader here.
#include <sstream>
#include <variant>

#include <gtest/gtest.h>

#include "jet/crypt/encryption_info.h"
#include "jet/database_impl.h"
#include "tests/jet/encryption_support.h"

namespace {

using namespace encryptiontest;
using readertest::DumpLines;
using readertest::OpenFixture;
using readertest::UserTables;

// The protected fixtures and the file each matches once opened.
struct Protected {
  const char* file;
  const char* twin;  // the same tables without protection
};
constexpr Protected kProtected[] = {
    {"ace/passwordV2010.accdb", "ace/nopasswordV2010.accdb"},
    {"ace/agileEncryptedV2010.accdb", "ace/nopasswordV2010.accdb"},
    {"jet4/passwordV2000.mdb", "jet4/nopasswordV2000.mdb"},
};

std::vector<std::string> AllRows(const jet::Database& db) {
  std::vector<std::string> out;
  for (const auto& name : UserTables(db)) {
    out.push_back("TABLE " + jet::ToUtf8(name));
    for (auto& line : DumpLines(db, *db.table(name))) out.push_back(std::move(line));
  }
  return out;
}

// What the fixtures really use: the names say otherwise. passwordV2010 is the agile
// one (AES-256 in CBC mode, SHA-512 spun 100 000 times); agileEncryptedV2010 holds
// RC4 CryptoAPI encryption (128-bit RC4, SHA-1). Neither keeps a Jet 4 style password.
TEST(EncryptedFiles, EachFixtureNamesItsEncryption) {
  TABULON_REQUIRE_FIXTURE(agile, "ace/passwordV2010.accdb");
  TABULON_REQUIRE_FIXTURE(rc4, "ace/agileEncryptedV2010.accdb");
  const auto agileInfo = jet::crypt::ReadEncryptionInfo(HeaderPage(agile));
  ASSERT_TRUE(std::holds_alternative<jet::crypt::AgileInfo>(agileInfo));
  const auto& a = std::get<jet::crypt::AgileInfo>(agileInfo);
  EXPECT_EQ(a.keyData.keyBits, 256u);
  EXPECT_EQ(a.keyData.hash, jet::crypt::HashKind::Sha512);
  EXPECT_EQ(a.password.spinCount, 100000u);
  const auto rc4Info = jet::crypt::ReadEncryptionInfo(HeaderPage(rc4));
  ASSERT_TRUE(std::holds_alternative<jet::crypt::CryptoApiRc4Info>(rc4Info));
  EXPECT_EQ(std::get<jet::crypt::CryptoApiRc4Info>(rc4Info).keyBits, 128u);
  for (const auto& file : {agile, rc4}) {
    const auto pages = jet::PageFile::Open(file, true);
    const auto header = jet::ReadHeader(*pages);
    EXPECT_NE(header.databaseKey, 0u);
    EXPECT_TRUE(header.password.empty());
  }
}

TEST(EncryptedFiles, OpenWithTheRightPasswordOnly) {
  int checked = 0;
  for (const auto& p : kProtected) {
    const auto file = testsupport::Fixture(p.file);
    const auto twin = testsupport::Fixture(p.twin);
    if (!file || !twin) continue;
    SCOPED_TRACE(p.file);
    const auto db = OpenFixture(*file, u"password");
    EXPECT_TRUE(db->hasPassword());
    // An ACE file's password encrypts its pages: no header field to set. (The read-only
    // Jet 4 open refuses any change.)
    try {
      db->setPassword(u"other");
      ADD_FAILURE() << "set";
    } catch (const jet::Error& e) {
      if (file->extension() == ".accdb")
        EXPECT_NE(std::string(e.what()).find("encrypts every page"), std::string::npos) << e.what();
    }
    EXPECT_EQ(AllRows(*db), AllRows(*OpenFixture(*twin)));

    struct Refused {
      std::u16string password;
      text::ErrorKind kind;
    };
    const Refused refused[] = {
        {u"", text::ErrorKind::PasswordRequired},
        {u"s3cret-Ключ", text::ErrorKind::WrongPassword},
        {u"Password", text::ErrorKind::WrongPassword},    // passwords are case-sensitive
        {u"password ", text::ErrorKind::WrongPassword},
        {u"密码パスワード🔑", text::ErrorKind::WrongPassword},
        {std::u16string(300, u'p'), text::ErrorKind::WrongPassword},
    };
    for (const auto& r : refused) {
      try {
        (void)OpenFixture(*file, r.password);
        ADD_FAILURE() << "opened with a password of " << r.password.size() << " characters";
      } catch (const jet::PasswordError& e) {
        EXPECT_EQ(e.kind(), r.kind) << e.what();
        const std::string message = e.what();
        EXPECT_NE(message.find("password"), std::string::npos) << message;
        if (!r.password.empty()) EXPECT_EQ(message.find(jet::ToUtf8(r.password)), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
      }
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no password fixtures (set TABULON_FIXTURES)";
}

// A second open of the same file (the threads of dump and export-tsv) takes over the
// first one's page cipher instead of deriving the key again; another file never does,
// so its own password is still checked.
TEST(EncryptedFiles, ASecondOpenOfTheSameFileTakesOverItsCipher) {
  const auto agile = testsupport::Fixture("ace/passwordV2010.accdb");
  const auto rc4 = testsupport::Fixture("ace/agileEncryptedV2010.accdb");
  if (!agile || !rc4) GTEST_SKIP() << "no encrypted fixtures (set TABULON_FIXTURES)";
  const auto first = OpenFixture(*agile, u"password");
  const auto open = [&](const std::filesystem::path& file, const std::u16string& password) {
    jet::Database::OpenOptions options;
    options.readOnly = true;
    options.password = password;
    options.sameFileAs = first.get();
    return jet::Database::Open(file, options);
  };
  const auto again = open(*agile, u"password");
  EXPECT_EQ(again->impl().cipher, first->impl().cipher);
  EXPECT_EQ(AllRows(*again), AllRows(*first));

  const auto other = open(*rc4, u"password");
  EXPECT_NE(other->impl().cipher, first->impl().cipher);
  EXPECT_EQ(AllRows(*other), AllRows(*OpenFixture(*rc4, u"password")));
  try {
    (void)open(*rc4, u"wrong");
    ADD_FAILURE() << "another file opened with a wrong password";
  } catch (const jet::PasswordError& e) {
    EXPECT_EQ(e.kind(), text::ErrorKind::WrongPassword) << e.what();
  }
}

// mdb-reader's tables of its output: name -> row lines.
std::map<std::string, std::vector<std::string>> ByTable(const std::string& output) {
  std::map<std::string, std::vector<std::string>> tables;
  std::vector<std::string>* current = nullptr;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("TABLE ", 0) == 0) current = &tables[line.substr(6)];
    else if (current && line.rfind("COLUMNS ", 0) != 0) current->push_back(line);
  }
  return tables;
}

TEST(EncryptedFiles, EveryTableReadsAsMdbReaderReadsIt) {
  const auto files = EncryptedFixtures();
  if (files.empty()) GTEST_SKIP() << "no encrypted fixtures (set TABULON_FIXTURES)";
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto theirs = MdbReaderOutput(file, "password");
    if (!theirs) GTEST_SKIP() << "mdb-reader missing (npm install in tests/node)";
    ASSERT_EQ(theirs->status, 0) << theirs->out;
    const auto tables = ByTable(theirs->out);
    const auto db = OpenFixture(file, u"password");
    ASSERT_EQ(tables.size(), UserTables(*db).size());
    for (const auto& table : UserTables(*db)) {
      const auto it = tables.find(jet::ToUtf8(table));
      ASSERT_NE(it, tables.end()) << jet::ToUtf8(table);
      EXPECT_EQ(DumpLines(*db, *db->table(table)), it->second);
    }
  }
}

// Richer tables encrypted by our own write path under each fixture's key material read
// the same, in mdb-reader and here, as the plain originals.
TEST(EncryptedFiles, FilesWeEncryptReadAsThePlainOriginals) {
  struct Case {
    const char* plain;
    const char* keySource;
  };
  const Case cases[] = {
      {"ace/testV2010.accdb", "ace/passwordV2010.accdb"},
      {"ace/testEmoticonsV2010.accdb", "ace/agileEncryptedV2010.accdb"},
      {"ace/complexDataTestV2010.accdb", "ace/passwordV2010.accdb"},
  };
  testsupport::TempDir dir;
  int compared = 0;
  for (const auto& c : cases) {
    const auto plain = testsupport::Fixture(c.plain);
    const auto keySource = testsupport::Fixture(c.keySource);
    if (!plain || !keySource) continue;
    SCOPED_TRACE(c.plain);
    const auto copy = EncryptLike(dir, *plain, *keySource, "encrypted-" + plain->filename().string(), u"password");
    EXPECT_EQ(AllRows(*OpenFixture(copy, u"password")), AllRows(*OpenFixture(*plain)));
    EXPECT_THROW((void)OpenFixture(copy, u"wrong"), jet::PasswordError);
    const auto theirs = MdbReaderOutput(copy, "password");
    if (!theirs) continue;
    EXPECT_EQ(theirs->status, 0) << theirs->out;
    EXPECT_EQ(theirs->out, MdbReaderOutput(*plain)->out);
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "fixtures or mdb-reader missing";
}

}  // namespace
