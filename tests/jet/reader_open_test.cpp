// Opening files: the database password, versions other than Jet 4, read-only opening.
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "jet/header.h"
#include "tests/jet/reader_support.h"

namespace {

using namespace readertest;

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const jet::Error& e) {
    return e.what();
  }
  return "";
}

TEST(ReaderPassword, RightPasswordOpensAndReadsTheSameRowsAsTheUnprotectedTwin) {
  TABULON_REQUIRE_FIXTURE(locked, "jet4/passwordV2000.mdb");
  TABULON_REQUIRE_FIXTURE(open, "jet4/nopasswordV2000.mdb");
  const auto a = OpenFixture(locked, u"password");
  const auto b = OpenFixture(open);
  const auto rowsA = DumpLines(*a, *a->table(u"Table1"));
  EXPECT_EQ(rowsA, DumpLines(*b, *b->table(u"Table1")));
  EXPECT_EQ(rowsA.size(), 3u);
  // A password given to a database without one is not needed and does no harm.
  EXPECT_NO_THROW(OpenFixture(open, u"whatever"));
}

TEST(ReaderPassword, WrongOrMissingPasswordIsRefusedWithoutShowingIt) {
  TABULON_REQUIRE_FIXTURE(locked, "jet4/passwordV2000.mdb");
  struct Case {
    std::u16string given;
    const char* expect;
  };
  for (const Case& c : {Case{u"", "password is required"}, Case{u"Password", "wrong database password"},
                        Case{u"passwor", "wrong database password"}}) {
    try {
      OpenFixture(locked, c.given);
      ADD_FAILURE() << "opened with " << jet::ToUtf8(c.given);
    } catch (const jet::PasswordError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.expect), std::string::npos) << message;
      EXPECT_EQ(message.find("password\""), std::string::npos);
      EXPECT_EQ(message.find(": password"), std::string::npos) << message;
    }
  }
}

// Copies a fixture and rewrites the version byte of its header.
std::filesystem::path WithVersion(const testsupport::TempDir& dir, const std::filesystem::path& file,
                                  std::uint8_t version, bool aceMagic = false) {
  const auto copy = dir.copy(file);
  std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(jet::kHeaderVersionOffset);
  f.put(static_cast<char>(version));
  if (aceMagic) {
    f.seekp(13);
    f.write("ACE", 3);
  }
  return copy;
}

TEST(ReaderOpen, OtherVersionsAreRefusedByName) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/testV2000.mdb");
  testsupport::TempDir dir;
  struct Case {
    std::uint8_t version;
    bool ace;
    const char* expect;
  };
  // Access 97 and Access 2007-2019 versions open (see reader_jet3_test.cpp and
  // reader_ace_test.cpp); a version the magic does not go with is refused as well.
  for (const Case& c : {Case{2, false, "Access 2007 (ACE 12) with a Jet header"},
                        Case{1, true, "unknown version (1) with an ACE header"},
                        Case{9, true, "unknown version (9)"}, Case{9, false, "unknown version"}}) {
    const auto copy = WithVersion(dir, file, c.version, c.ace);
    try {
      OpenFixture(copy);
      ADD_FAILURE() << "opened version " << int(c.version);
    } catch (const jet::FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
  // A Jet 4 file that calls itself Access 97 is read as one: its pages make no sense then.
  EXPECT_THROW(OpenFixture(WithVersion(dir, file, 0, false)), jet::Error);
}

TEST(ReaderOpen, NotADatabaseOrMissingFileGivesAClearError) {
  testsupport::TempDir dir;
  const auto text = dir.path() / "notes.mdb";
  std::ofstream(text) << std::string(20000, 'x');
  EXPECT_THROW(OpenFixture(text), jet::FormatError);
  const auto tiny = dir.path() / "tiny.mdb";
  std::ofstream(tiny) << "x";
  EXPECT_THROW(OpenFixture(tiny), jet::FormatError);
  EXPECT_NE(MessageOf([&] { OpenFixture(dir.path() / "missing.mdb"); }).find("cannot open"), std::string::npos);
}

TEST(ReaderOpen, HeaderFactsAndReadOnlyFallback) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/testV2000.mdb");
  // The shared fixture may be read-only: asking for writing then opens for reading.
  testsupport::TempDir dir;
  const auto copy = dir.copy(file);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
  jet::Database::OpenOptions options;
  options.readOnly = false;
  const auto db = jet::Database::Open(copy, options);
  EXPECT_EQ(db->codePage(), 1252);
  EXPECT_EQ(db->sortOrder(), 0x409u);
  EXPECT_EQ(db->path(), copy);
  if (::geteuid() != 0) {
    EXPECT_TRUE(db->readOnly());
  }
  testsupport::TempDir other;
  const auto writable = jet::Database::Open(other.copy(file), options);
  EXPECT_FALSE(writable->readOnly());
  EXPECT_EQ(writable->table(u"Table1")->rowCount, 2u);
}

}  // namespace
