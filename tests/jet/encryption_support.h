#pragma once
// Encrypted files the tests make themselves: a plain file's pages enciphered with the
// engine's own write path (the page store with a cipher), under the key material of an
// Access-made encrypted file or a Jet 4 database key; and the independent readers'
// view of such files.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "jet/crypt/database_cipher.h"
#include "jet/header.h"
#include "jet/page_file.h"
#include "jet/write/page_store.h"
#include "tests/jet/reader_support.h"
#include "tests/support/fixtures.h"

namespace encryptiontest {

inline constexpr std::size_t kEncryptionInfoOffset = 0x299;

// The Access-made encrypted fixtures that are present (password "password").
inline std::vector<std::filesystem::path> EncryptedFixtures() {
  std::vector<std::filesystem::path> files;
  for (const char* name : {"ace/passwordV2010.accdb", "ace/agileEncryptedV2010.accdb"})
    if (auto file = testsupport::Fixture(name)) files.push_back(*file);
  return files;
}

// Page 0 with its masked region undone, and written back masked.
inline jet::PageBuffer HeaderPage(const std::filesystem::path& file) {
  jet::PageBuffer page(jet::kPageSize, 0);
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(page.data()), std::streamsize(page.size()));
  jet::ToggleHeaderMask(page);
  return page;
}
inline void WriteHeaderPage(const std::filesystem::path& file, jet::PageBuffer page) {
  jet::ToggleHeaderMask(page);
  std::fstream(file, std::ios::binary | std::ios::in | std::ios::out)
      .write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
}

// The cipher the engine makes for `file` from its header and `password`.
inline std::shared_ptr<const jet::PageCipher> CipherOf(const std::filesystem::path& file,
                                                       std::u16string_view password) {
  const auto pages = jet::PageFile::Open(file, true);
  return jet::OpenPageCipher(*pages, jet::ReadHeader(*pages), password);
}

// Every page but page 0 read through `from` and committed through `to` by the page
// store (either may be nullptr: stored plain).
inline void RewritePages(const std::filesystem::path& file, std::shared_ptr<const jet::PageCipher> from,
                         std::shared_ptr<const jet::PageCipher> to) {
  auto store = jet::write::PageStore::OpenForWriting(file);
  ASSERT_TRUE(store);
  store->beginWrite();
  store->setCipher(std::move(from));
  for (std::uint32_t page = 1; page < store->pageCount(); ++page) (void)store->modify(page);
  store->setCipher(std::move(to));
  store->commit();
}

// A copy of the plain file `plain` (in `dir`, named `name`) encrypted as `keySource` is
// (its database key and encryption info), readable with `keySource`'s password.
inline std::filesystem::path EncryptLike(const testsupport::TempDir& dir, const std::filesystem::path& plain,
                                         const std::filesystem::path& keySource, const std::string& name,
                                         std::u16string_view password) {
  const auto out = dir.path() / name;
  std::filesystem::copy_file(plain, out, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(out, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  const jet::PageBuffer source = HeaderPage(keySource);
  jet::PageBuffer header = HeaderPage(out);
  std::memcpy(header.data() + jet::kHeaderKeyOffset, source.data() + jet::kHeaderKeyOffset, 4);
  const std::size_t infoLength = 2 + (source[kEncryptionInfoOffset] | source[kEncryptionInfoOffset + 1] << 8);
  std::memcpy(header.data() + kEncryptionInfoOffset, source.data() + kEncryptionInfoOffset, infoLength);
  WriteHeaderPage(out, header);
  RewritePages(out, nullptr, CipherOf(out, password));
  return out;
}

// A copy of the Jet 4 file `plain` made an "encoded" database under `databaseKey`.
inline std::filesystem::path EncodeJet4(const testsupport::TempDir& dir, const std::filesystem::path& plain,
                                        const std::string& name, std::uint32_t databaseKey) {
  const auto out = dir.path() / name;
  std::filesystem::copy_file(plain, out, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(out, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  jet::PageBuffer header = HeaderPage(out);
  for (int i = 0; i < 4; ++i) header[jet::kHeaderKeyOffset + std::size_t(i)] = std::uint8_t(databaseKey >> (8 * i));
  WriteHeaderPage(out, header);
  RewritePages(out, nullptr, CipherOf(out, u""));
  return out;
}

// mdb-reader's reading of every table (tests/node/read_mdb.mjs), the password given
// through the environment; nullopt (test skipped by the caller) when it is not installed.
inline std::optional<testsupport::CommandResult> MdbReaderOutput(const std::filesystem::path& file,
                                                                 const std::string& password = "") {
  const auto folder = testsupport::SourceDir() / "tests/node";
  if (!testsupport::HaveProgram("node") || !std::filesystem::exists(folder / "node_modules/mdb-reader"))
    return std::nullopt;
  ::setenv("MDB_READER_PASSWORD", password.c_str(), 1);
  auto result = testsupport::RunCommand("node " + readertest::ShellQuote((folder / "read_mdb.mjs").string()) + " " +
                                        readertest::ShellQuote(file.string()) + " 2>&1");
  ::unsetenv("MDB_READER_PASSWORD");
  return result;
}

}  // namespace encryptiontest
