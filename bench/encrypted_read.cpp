// Reading an encrypted file against the same file stored plain: the 300 000-row Bench
// table made an Access 2010 (ACE 14) file, once plain and once with its pages enciphered
// by the engine's own ciphers under the key material of the Access-made encrypted
// fixtures (agile: AES-256, SHA-512 spun 100 000 times; RC4 CryptoAPI). Each iteration
// opens the file (the password's key derivation included) and reads every row, as
// `tabulon-cli dump` does. Target: the agile file within 1.5 times the plain one.
// The copies are made once under /tmp/tabulon-bench/crypt/.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/bench_file.h"
#include "bench/bench_scan.h"
#include "jet/crypt/database_cipher.h"
#include "jet/database.h"
#include "jet/header.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kEncryptionInfoOffset = 0x299;
constexpr std::size_t kChunkPages = 256;

jet::PageBuffer HeaderPage(const fs::path& file) {
  jet::PageBuffer page(jet::kPageSize);
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(page.data()), std::streamsize(page.size()));
  jet::ToggleHeaderMask(page);
  return page;
}

// `source` as an ACE 14 file at `out`; with `keySource`, its database key and encryption
// info taken over and every page but the header enciphered under them.
void MakeCopy(const fs::path& source, const fs::path& out, const fs::path& keySource) {
  const fs::path partial = out.string() + ".part";
  fs::copy_file(source, partial, fs::copy_options::overwrite_existing);
  jet::PageBuffer header = HeaderPage(partial);
  std::memcpy(header.data() + 4, "Standard ACE DB", 15);
  header[jet::kHeaderVersionOffset] = static_cast<std::uint8_t>(jet::FormatVersion::Ace14);
  if (!keySource.empty()) {
    const jet::PageBuffer key = HeaderPage(keySource);
    std::memcpy(header.data() + jet::kHeaderKeyOffset, key.data() + jet::kHeaderKeyOffset, 4);
    const std::size_t length = 2 + (key[kEncryptionInfoOffset] | key[kEncryptionInfoOffset + 1] << 8);
    std::memcpy(header.data() + kEncryptionInfoOffset, key.data() + kEncryptionInfoOffset, length);
  }
  jet::ToggleHeaderMask(header);
  std::fstream(partial, std::ios::binary | std::ios::in | std::ios::out)
      .write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
  if (!keySource.empty()) {
    std::shared_ptr<const jet::PageCipher> cipher;
    {
      const auto pages = jet::PageFile::Open(partial, true);
      cipher = jet::OpenPageCipher(*pages, jet::ReadHeader(*pages), u"password");
    }
    const int fd = ::open(partial.c_str(), O_RDWR | O_CLOEXEC);
    std::vector<std::uint8_t> chunk(kChunkPages * jet::kPageSize);
    const auto pages = static_cast<std::uint32_t>(fs::file_size(partial) / jet::kPageSize);
    for (std::uint32_t first = 1; first < pages; first += kChunkPages) {
      const std::uint32_t count = std::min<std::uint32_t>(kChunkPages, pages - first);
      const off_t at = off_t(first) * off_t(jet::kPageSize);
      const std::size_t bytes = count * jet::kPageSize;
      if (::pread(fd, chunk.data(), bytes, at) != ssize_t(bytes)) throw std::runtime_error("short read");
      for (std::uint32_t i = 0; i < count; ++i)
        cipher->encrypt(first + i, std::span(chunk).subspan(i * jet::kPageSize, jet::kPageSize));
      if (::pwrite(fd, chunk.data(), bytes, at) != ssize_t(bytes)) throw std::runtime_error("short write");
    }
    ::close(fd);
  }
  fs::rename(partial, out);
}

// The copy named `name` (made on first use), or an empty path when its inputs are missing.
fs::path BenchCopy(const std::string& name, const char* keyFixture) {
  const fs::path source = benchfile::BenchDatabase();
  const fs::path keySource = keyFixture ? benchfile::FixturesDir() / keyFixture : fs::path();
  if (source.empty() || (keyFixture && !fs::exists(keySource))) return {};
  const fs::path out = fs::path("/tmp/tabulon-bench/crypt") / name;
  if (!fs::exists(out)) {
    fs::create_directories(out.parent_path());
    MakeCopy(source, out, keySource);
  }
  return out;
}

void ReadEveryRow(benchmark::State& state, const char* name, const char* keyFixture) {
  const fs::path file = BenchCopy(name, keyFixture);
  if (file.empty()) return state.SkipWithError("bench-300k.mdb.xz or the encrypted fixtures not found");
  std::size_t rows = 0;
  for (auto _ : state) {
    jet::Database::OpenOptions options;
    options.readOnly = true;
    options.password = keyFixture ? u"password" : u"";
    rows = benchfile::ScanBenchTable(*jet::Database::Open(file, options));
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

BENCHMARK_CAPTURE(ReadEveryRow, plain, "bench-300k-plain.accdb", nullptr)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ReadEveryRow, agile_aes256_sha512, "bench-300k-agile.accdb", "ace/passwordV2010.accdb")
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ReadEveryRow, rc4_cryptoapi, "bench-300k-rc4.accdb", "ace/agileEncryptedV2010.accdb")
    ->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
