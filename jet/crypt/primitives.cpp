// Hashes, AES, RC4 and random bytes come from libcrypto, loaded when first needed (jet/crypt/libcrypto.h).
#include "jet/crypt/primitives.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "jet/crypt/libcrypto.h"
#include "jet/error.h"

namespace jet::crypt {

namespace {

// The digests fetched from the default provider once: OpenSSL 3 looks a digest up again
// on every init when given EVP_sha512() and the like, which was half the cost of an
// agile file's key derivation (a hash spun 100 000 times). Kept for the process's life.
const EVP_MD* Md(HashKind kind) {
  static const std::array<const EVP_MD*, 4> fetched = [] {
    const LibCrypto& c = Crypto();
    std::array<const EVP_MD*, 4> mds{c.mdFetch(nullptr, "SHA1", nullptr), c.mdFetch(nullptr, "SHA256", nullptr),
                                     c.mdFetch(nullptr, "SHA384", nullptr), c.mdFetch(nullptr, "SHA512", nullptr)};
    const std::array<const EVP_MD*, 4> legacy{c.sha1(), c.sha256(), c.sha384(), c.sha512()};
    for (std::size_t i = 0; i < mds.size(); ++i)
      if (!mds[i]) mds[i] = legacy[i];
    return mds;
  }();
  switch (kind) {
    case HashKind::Sha1: return fetched[0];
    case HashKind::Sha256: return fetched[1];
    case HashKind::Sha384: return fetched[2];
    case HashKind::Sha512: return fetched[3];
  }
  return fetched[0];
}

[[noreturn]] void LibraryFailure(const char* what) {
  throw Error(std::string("the cryptography library failed: ") + what);
}

struct MdContext {
  EVP_MD_CTX* ctx = Crypto().mdContextNew();
  MdContext() { if (!ctx) LibraryFailure("no memory for a hash"); }
  ~MdContext() { Crypto().mdContextFree(ctx); }
  MdContext(const MdContext&) = delete;
  MdContext& operator=(const MdContext&) = delete;
};

void Digest(EVP_MD_CTX* ctx, const EVP_MD* md, std::initializer_list<ByteView> parts, std::uint8_t* out) {
  const LibCrypto& c = Crypto();
  bool ok = c.digestInit(ctx, md, nullptr) == 1;
  for (ByteView part : parts) ok = ok && c.digestUpdate(ctx, part.data(), part.size()) == 1;
  unsigned int size = 0;
  if (!ok || c.digestFinal(ctx, out, &size) != 1) LibraryFailure("hash");
}

}  // namespace

std::optional<HashKind> HashNamed(std::string_view name) {
  std::string upper;
  for (char c : name)
    if (c != '-') upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (upper == "SHA1") return HashKind::Sha1;
  if (upper == "SHA256") return HashKind::Sha256;
  if (upper == "SHA384") return HashKind::Sha384;
  if (upper == "SHA512") return HashKind::Sha512;
  return std::nullopt;
}

std::size_t HashSize(HashKind kind) { return static_cast<std::size_t>(Crypto().mdSize(Md(kind))); }

Bytes Hash(HashKind kind, std::initializer_list<ByteView> parts) {
  MdContext c;
  Bytes out(HashSize(kind));
  Digest(c.ctx, Md(kind), parts, out.data());
  return out;
}

Bytes IterateHash(HashKind kind, Bytes h, std::uint32_t count) {
  MdContext c;
  const EVP_MD* md = Md(kind);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::array<std::uint8_t, 4> round = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                               static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 24)};
    Digest(c.ctx, md, {round, h}, h.data());
  }
  return h;
}

Bytes FitLength(Bytes bytes, std::size_t length, std::uint8_t pad) {
  bytes.resize(length, pad);
  return bytes;
}

Bytes RandomBytes(std::size_t count) {
  Bytes out(count);
  if (count && Crypto().randomBytes(out.data(), static_cast<int>(count)) != 1) LibraryFailure("RAND_bytes");
  return out;
}

bool SameBytes(ByteView a, ByteView b) {
  return a.size() == b.size() && Crypto().constantTimeCompare(a.data(), b.data(), a.size()) == 0;
}

Bytes Utf16Bytes(std::u16string_view text) {
  Bytes out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) clean.push_back(c);
  if (clean.empty()) return Bytes{};
  if (clean.size() % 4 != 0 || clean.size() > (1u << 20)) return std::nullopt;
  Bytes out(clean.size() / 4 * 3);
  const int n = Crypto().decodeBase64(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding's bytes as data.
  std::size_t padding = 0;
  for (auto it = clean.rbegin(); it != clean.rend() && *it == '=' && padding < 2; ++it) ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

struct AesCbc::Contexts {
  EVP_CIPHER_CTX* decrypt = Crypto().cipherContextNew();
  EVP_CIPHER_CTX* encrypt = Crypto().cipherContextNew();
  ~Contexts() {
    Crypto().cipherContextFree(decrypt);
    Crypto().cipherContextFree(encrypt);
  }
};

AesCbc::AesCbc(ByteView key) {
  if (key.size() != 16 && key.size() != 24 && key.size() != 32)
    throw Error("an AES key has 16, 24 or 32 bytes, not " + std::to_string(key.size()));
  const LibCrypto& c = Crypto();
  contexts_ = std::make_unique<Contexts>();
  const EVP_CIPHER* cipher = key.size() == 16 ? c.aes128Cbc() : key.size() == 24 ? c.aes192Cbc() : c.aes256Cbc();
  if (!contexts_->decrypt || !contexts_->encrypt ||
      c.cipherInit(contexts_->decrypt, cipher, nullptr, key.data(), nullptr, 0) != 1 ||
      c.cipherInit(contexts_->encrypt, cipher, nullptr, key.data(), nullptr, 1) != 1)
    LibraryFailure("AES key");
  c.cipherSetPadding(contexts_->decrypt, 0);
  c.cipherSetPadding(contexts_->encrypt, 0);
}

AesCbc::~AesCbc() = default;

namespace {

void RunCbc(EVP_CIPHER_CTX* ctx, int encrypt, ByteView iv, std::span<std::uint8_t> data) {
  if (iv.size() != 16 || data.size() % 16 != 0) throw Error("internal: AES data or IV of a wrong size");
  int out = 0;
  const LibCrypto& c = Crypto();
  if (c.cipherInit(ctx, nullptr, nullptr, nullptr, iv.data(), encrypt) != 1 ||
      c.cipherUpdate(ctx, data.data(), &out, data.data(), static_cast<int>(data.size())) != 1)
    LibraryFailure("AES");
}

}  // namespace

void AesCbc::decrypt(ByteView iv, std::span<std::uint8_t> data) const {
  std::lock_guard lock(mutex_);
  RunCbc(contexts_->decrypt, 0, iv, data);
}

void AesCbc::encrypt(ByteView iv, std::span<std::uint8_t> data) const {
  std::lock_guard lock(mutex_);
  RunCbc(contexts_->encrypt, 1, iv, data);
}

struct Rc4Stream::State {
  RC4_KEY key;
};

Rc4Stream::Rc4Stream(ByteView key) : state_(std::make_unique<State>()) {
  if (key.empty() || key.size() > 256) throw Error("internal: an RC4 key of " + std::to_string(key.size()) + " bytes");
  Crypto().rc4SetKey(&state_->key, static_cast<int>(key.size()), key.data());
}

Rc4Stream::~Rc4Stream() = default;

void Rc4Stream::apply(std::span<std::uint8_t> data) {
  if (!data.empty()) Crypto().rc4(&state_->key, data.size(), data.data(), data.data());
}

}  // namespace jet::crypt
