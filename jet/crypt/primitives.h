#pragma once
// The hashes and ciphers database encryption uses, from the system's OpenSSL libcrypto.
// Failures of the library itself (out of memory) are Errors.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jet::crypt {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class HashKind { Sha1, Sha256, Sha384, Sha512 };

// The hash an encryption descriptor names ("SHA512", "SHA-1", ...); nullopt for others.
std::optional<HashKind> HashNamed(std::string_view name);
std::size_t HashSize(HashKind kind);
// The hash of the parts one after another.
Bytes Hash(HashKind kind, std::initializer_list<ByteView> parts);
// `count` rounds of h = H(round number, 4 bytes little-endian || h).
Bytes IterateHash(HashKind kind, Bytes h, std::uint32_t count);
// `bytes` cut or padded with `pad` to `length`.
Bytes FitLength(Bytes bytes, std::size_t length, std::uint8_t pad);
// Equal bytes, compared in a time that does not depend on where they differ.
bool SameBytes(ByteView a, ByteView b);
// Text as UTF-16LE bytes, as Office encryption hashes a password.
Bytes Utf16Bytes(std::u16string_view text);

// `count` bytes from OpenSSL's random generator (RAND_bytes).
Bytes RandomBytes(std::size_t count);

// Base64 text as bytes; nullopt when it is not Base64.
std::optional<Bytes> Base64Decode(std::string_view text);

// AES in CBC mode without padding under one key (16, 24 or 32 bytes), the key schedule
// made once; each call gives its own IV (16 bytes) and data (whole blocks).
class AesCbc {
 public:
  explicit AesCbc(ByteView key);
  ~AesCbc();
  AesCbc(const AesCbc&) = delete;
  AesCbc& operator=(const AesCbc&) = delete;
  void decrypt(ByteView iv, std::span<std::uint8_t> data) const;
  void encrypt(ByteView iv, std::span<std::uint8_t> data) const;

 private:
  struct Contexts;
  std::unique_ptr<Contexts> contexts_;
  mutable std::mutex mutex_;
};

// An RC4 key stream; apply() goes on where the last call stopped.
class Rc4Stream {
 public:
  explicit Rc4Stream(ByteView key);
  ~Rc4Stream();
  Rc4Stream(const Rc4Stream&) = delete;
  Rc4Stream& operator=(const Rc4Stream&) = delete;
  void apply(std::span<std::uint8_t> data);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace jet::crypt
