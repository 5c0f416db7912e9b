// RC4 comes from libcrypto's low-level interface: OpenSSL 3 keeps it in the library
// (deprecated, but without the legacy provider EVP_rc4 needs), and Jet formats
// require it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "jet/crypt/primitives.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "jet/error.h"

namespace jet::crypt {

namespace {

const EVP_MD* Md(HashKind kind) {
  switch (kind) {
    case HashKind::Sha1: return EVP_sha1();
    case HashKind::Sha256: return EVP_sha256();
    case HashKind::Sha384: return EVP_sha384();
    case HashKind::Sha512: return EVP_sha512();
  }
  return EVP_sha1();
}

[[noreturn]] void LibraryFailure(const char* what) {
  throw Error(std::string("the cryptography library failed: ") + what);
}

struct MdContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  MdContext() { if (!ctx) LibraryFailure("no memory for a hash"); }
  ~MdContext() { EVP_MD_CTX_free(ctx); }
  MdContext(const MdContext&) = delete;
  MdContext& operator=(const MdContext&) = delete;
};

void Digest(EVP_MD_CTX* ctx, const EVP_MD* md, std::initializer_list<ByteView> parts, std::uint8_t* out) {
  bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1;
  for (ByteView part : parts) ok = ok && EVP_DigestUpdate(ctx, part.data(), part.size()) == 1;
  unsigned int size = 0;
  if (!ok || EVP_DigestFinal_ex(ctx, out, &size) != 1) LibraryFailure("hash");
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

std::size_t HashSize(HashKind kind) { return static_cast<std::size_t>(EVP_MD_get_size(Md(kind))); }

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
  if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1) LibraryFailure("RAND_bytes");
  return out;
}

bool SameBytes(ByteView a, ByteView b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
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
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding's bytes as data.
  std::size_t padding = 0;
  for (auto it = clean.rbegin(); it != clean.rend() && *it == '=' && padding < 2; ++it) ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

struct AesCbc::Contexts {
  EVP_CIPHER_CTX* decrypt = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* encrypt = EVP_CIPHER_CTX_new();
  ~Contexts() {
    EVP_CIPHER_CTX_free(decrypt);
    EVP_CIPHER_CTX_free(encrypt);
  }
};

AesCbc::AesCbc(ByteView key) : contexts_(std::make_unique<Contexts>()) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                             : key.size() == 24 ? EVP_aes_192_cbc()
                             : key.size() == 32 ? EVP_aes_256_cbc()
                                                : nullptr;
  if (!cipher) throw Error("an AES key has 16, 24 or 32 bytes, not " + std::to_string(key.size()));
  if (!contexts_->decrypt || !contexts_->encrypt ||
      EVP_DecryptInit_ex(contexts_->decrypt, cipher, nullptr, key.data(), nullptr) != 1 ||
      EVP_EncryptInit_ex(contexts_->encrypt, cipher, nullptr, key.data(), nullptr) != 1)
    LibraryFailure("AES key");
  EVP_CIPHER_CTX_set_padding(contexts_->decrypt, 0);
  EVP_CIPHER_CTX_set_padding(contexts_->encrypt, 0);
}

AesCbc::~AesCbc() = default;

namespace {

void RunCbc(EVP_CIPHER_CTX* ctx, int encrypt, ByteView iv, std::span<std::uint8_t> data) {
  if (iv.size() != 16 || data.size() % 16 != 0) throw Error("internal: AES data or IV of a wrong size");
  int out = 0;
  if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv.data(), encrypt) != 1 ||
      EVP_CipherUpdate(ctx, data.data(), &out, data.data(), static_cast<int>(data.size())) != 1)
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
  if (key.empty()) throw Error("internal: an empty RC4 key");
  RC4_set_key(&state_->key, static_cast<int>(key.size()), key.data());
}

Rc4Stream::~Rc4Stream() = default;

void Rc4Stream::apply(std::span<std::uint8_t> data) {
  RC4(&state_->key, data.size(), data.data(), data.data());
}

}  // namespace jet::crypt
