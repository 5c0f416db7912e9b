#include "jet/crypt/encryption_info.h"

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "jet/byte_io.h"

namespace jet::crypt {

namespace {

constexpr std::uint32_t kCryptoApiFlag = 0x04;
constexpr std::uint32_t kExternalFlag = 0x10;
constexpr std::uint32_t kAesFlag = 0x20;
constexpr std::uint32_t kAlgorithmByFlags = 0, kAlgorithmRc4 = 0x6801;
constexpr std::uint32_t kHashByFlags = 0, kHashSha1 = 0x8004;
constexpr std::uint32_t kAgileReserved = 0x40;
constexpr std::string_view kPasswordEncryptor = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

[[noreturn]] void Garbled(const std::string& what) { ThrowDamaged("the encryption header " + what); }

[[noreturn]] void Unsupported(const std::string& kind) {
  throw FormatError("the database is encrypted with " + kind +
                    ", which Tabulon does not read (it reads agile AES and RC4 CryptoAPI encryption)");
}

// ----------------------------------------------------------------- RC4 CryptoAPI

std::u16string CspName(ByteView name) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < name.size(); i += 2) {
    const auto c = static_cast<char16_t>(name[i] | (name[i + 1] << 8));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

std::uint32_t DefaultRc4KeyBits(std::u16string_view csp) {
  // A provider named "... Base ..." (or none) defaults to 40-bit keys, the others to 128.
  std::u16string lower;
  for (char16_t c : csp) lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
  return lower.empty() || lower.find(u" base ") != std::u16string::npos ? 40 : 128;
}

CryptoApiRc4Info ReadCryptoApiRc4(ByteView info) {
  const std::uint32_t flags = U32(info, 4, "encryption flags");
  if (!(flags & kCryptoApiFlag)) Unsupported("an unknown kind of encryption (flags " + std::to_string(flags) + ")");
  if (flags & kAesFlag) Unsupported("standard (CryptoAPI AES) encryption");
  if (flags & kExternalFlag) Unsupported("an external encryption provider");
  const std::uint32_t headerSize = U32(info, 8, "encryption header size");
  constexpr std::size_t kHeaderStart = 12, kFixedHeader = 32;
  if (headerSize < kFixedHeader || headerSize > info.size() - kHeaderStart)
    Garbled("names a header of " + std::to_string(headerSize) + " bytes in " + std::to_string(info.size()));
  const ByteView header = info.subspan(kHeaderStart, headerSize);
  const std::uint32_t algorithm = U32(header, 8), hash = U32(header, 12);
  if (algorithm != kAlgorithmByFlags && algorithm != kAlgorithmRc4)
    Unsupported("CryptoAPI cipher " + std::to_string(algorithm));
  if (hash != kHashByFlags && hash != kHashSha1) Unsupported("CryptoAPI hash " + std::to_string(hash));
  CryptoApiRc4Info out;
  out.keyBits = U32(header, 16);
  if (out.keyBits == 0) out.keyBits = DefaultRc4KeyBits(CspName(header.subspan(kFixedHeader)));
  if (out.keyBits < 40 || out.keyBits > 512 || out.keyBits % 8 != 0)
    Garbled("names an RC4 key of " + std::to_string(out.keyBits) + " bits");

  const ByteView verifier = info.subspan(kHeaderStart + headerSize);
  constexpr std::size_t kSalt = 16, kVerifier = 16, kHash = 20;
  if (U32(verifier, 0, "encryption verifier") != kSalt) Garbled("has a salt of another size than 16 bytes");
  NeedBytes(verifier, 4, kSalt + kVerifier + 4 + kHash, "encryption verifier");
  out.salt.assign(verifier.begin() + 4, verifier.begin() + 4 + kSalt);
  out.encryptedVerifier.assign(verifier.begin() + 4 + kSalt, verifier.begin() + 4 + kSalt + kVerifier);
  out.verifierHashSize = U32(verifier, 4 + kSalt + kVerifier);
  if (out.verifierHashSize == 0 || out.verifierHashSize > kHash)
    Garbled("names a verifier hash of " + std::to_string(out.verifierHashSize) + " bytes");
  const auto hashStart = verifier.begin() + 8 + kSalt + kVerifier;
  out.encryptedVerifierHash.assign(hashStart, hashStart + kHash);
  return out;
}

// ----------------------------------------------------------------- agile

using Attributes = std::map<std::string, std::string, std::less<>>;

struct Element {
  std::string localName;
  Attributes attributes;
};

// The start tags of an XML text, in order, with their attributes (prefixes dropped
// from element names). Enough for the encryption descriptor; anything else is garbled.
std::vector<Element> StartTags(std::string_view xml) {
  std::vector<Element> out;
  std::size_t i = 0;
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    ++i;
    if (i < xml.size() && (xml[i] == '?' || xml[i] == '/' || xml[i] == '!')) continue;
    Element e;
    std::size_t j = i;
    while (j < xml.size() && !space(xml[j]) && xml[j] != '>' && xml[j] != '/') ++j;
    std::string_view name = xml.substr(i, j - i);
    if (auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    e.localName = std::string(name);
    for (;;) {
      while (j < xml.size() && space(xml[j])) ++j;
      if (j >= xml.size()) Garbled("has an XML descriptor that is cut short");
      if (xml[j] == '>' || xml[j] == '/') break;
      const std::size_t eq = xml.find('=', j);
      if (eq == std::string_view::npos || eq + 1 >= xml.size() || (xml[eq + 1] != '"' && xml[eq + 1] != '\''))
        Garbled("has a malformed XML descriptor");
      const std::size_t end = xml.find(xml[eq + 1], eq + 2);
      if (end == std::string_view::npos) Garbled("has an XML descriptor that is cut short");
      std::string_view key = xml.substr(j, eq - j);
      while (!key.empty() && space(key.back())) key.remove_suffix(1);
      e.attributes[std::string(key)] = std::string(xml.substr(eq + 2, end - eq - 2));
      j = end + 1;
    }
    out.push_back(std::move(e));
    i = j;
  }
  return out;
}

const std::string& Attribute(const Element& e, std::string_view name) {
  auto it = e.attributes.find(name);
  if (it == e.attributes.end()) Garbled("lacks " + std::string(name) + " in its " + e.localName);
  return it->second;
}

std::uint32_t NumberAttribute(const Element& e, std::string_view name, std::uint32_t low, std::uint32_t high) {
  const std::string& text = Attribute(e, name);
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    Garbled("has " + std::string(name) + " out of range in its " + e.localName);
  return value;
}

Bytes BinaryAttribute(const Element& e, std::string_view name) {
  auto bytes = Base64Decode(Attribute(e, name));
  if (!bytes || bytes->empty()) Garbled("has " + std::string(name) + " that is not Base64 in its " + e.localName);
  return std::move(*bytes);
}

HashKind HashAttribute(const Element& e) {
  const std::string& name = Attribute(e, "hashAlgorithm");
  auto kind = HashNamed(name);
  if (!kind) Unsupported("the hash " + name);
  return *kind;
}

// AES in CBC mode is what Access writes; other ciphers of the descriptor are refused.
void RequireAesCbc(const Element& e, std::uint32_t keyBits, std::uint32_t blockSize) {
  if (Attribute(e, "cipherAlgorithm") != "AES") Unsupported("the cipher " + Attribute(e, "cipherAlgorithm"));
  if (Attribute(e, "cipherChaining") != "ChainingModeCBC") Unsupported("the chaining " + Attribute(e, "cipherChaining"));
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) Garbled("names an AES key of " + std::to_string(keyBits) + " bits");
  if (blockSize != 16) Garbled("names an AES block of " + std::to_string(blockSize) + " bytes");
}

Bytes WholeBlocks(Bytes bytes, std::size_t atLeast, const char* name) {
  if (bytes.size() < atLeast || bytes.size() % 16 != 0)
    Garbled(std::string("has ") + name + " of " + std::to_string(bytes.size()) + " bytes");
  return bytes;
}

AgileInfo ReadAgile(ByteView info) {
  if (U32(info, 4, "agile encryption header") != kAgileReserved) Garbled("has an unexpected reserved value");
  const auto xmlBytes = info.subspan(8);
  const std::string_view xml(reinterpret_cast<const char*>(xmlBytes.data()), xmlBytes.size());
  const std::vector<Element> tags = StartTags(xml);
  const Element* keyData = nullptr;
  const Element* passwordKey = nullptr;
  bool passwordEncryptor = false, otherEncryptor = false;
  for (const Element& e : tags) {
    if (e.localName == "keyData" && !keyData) keyData = &e;
    if (e.localName == "keyEncryptor") {
      auto uri = e.attributes.find("uri");
      (uri != e.attributes.end() && uri->second == kPasswordEncryptor ? passwordEncryptor : otherEncryptor) = true;
    }
    if (e.localName == "encryptedKey" && passwordEncryptor && !passwordKey) passwordKey = &e;
  }
  if (!keyData) Garbled("lacks the keyData of its XML descriptor");
  if (!passwordKey) {
    if (otherEncryptor) Unsupported("a certificate instead of a password");
    Garbled("lacks the password key of its XML descriptor");
  }
  AgileInfo out;
  out.keyData.hash = HashAttribute(*keyData);
  out.keyData.keyBits = NumberAttribute(*keyData, "keyBits", 8, 1024);
  out.keyData.blockSize = NumberAttribute(*keyData, "blockSize", 1, 1024);
  RequireAesCbc(*keyData, out.keyData.keyBits, out.keyData.blockSize);
  out.keyData.salt = BinaryAttribute(*keyData, "saltValue");

  auto& p = out.password;
  p.hash = HashAttribute(*passwordKey);
  p.keyBits = NumberAttribute(*passwordKey, "keyBits", 8, 1024);
  p.blockSize = NumberAttribute(*passwordKey, "blockSize", 1, 1024);
  RequireAesCbc(*passwordKey, p.keyBits, p.blockSize);
  // Access uses 100 000 rounds; far more is damage (opening would take hours).
  p.spinCount = NumberAttribute(*passwordKey, "spinCount", 0, 10'000'000);
  p.salt = BinaryAttribute(*passwordKey, "saltValue");
  if (p.salt.size() != p.blockSize) Garbled("has a password salt of " + std::to_string(p.salt.size()) + " bytes");
  p.encryptedVerifierHashInput = WholeBlocks(BinaryAttribute(*passwordKey, "encryptedVerifierHashInput"), 16, "a verifier");
  p.encryptedVerifierHashValue =
      WholeBlocks(BinaryAttribute(*passwordKey, "encryptedVerifierHashValue"), HashSize(p.hash), "a verifier hash");
  p.encryptedKeyValue =
      WholeBlocks(BinaryAttribute(*passwordKey, "encryptedKeyValue"), out.keyData.keyBits / 8, "a key");
  return out;
}

}  // namespace

EncryptionInfo ReadEncryptionInfo(ByteView page0) {
  const std::uint16_t length = U16(page0, kEncryptionInfoOffset, "encryption header");
  if (length < 8) Garbled("is missing or cut short (" + std::to_string(length) + " bytes)");
  if (kEncryptionInfoOffset + 2 + length > page0.size())
    Garbled("runs past the header page (" + std::to_string(length) + " bytes)");
  const ByteView info = page0.subspan(kEncryptionInfoOffset + 2, length);
  const std::uint16_t major = U16(info, 0), minor = U16(info, 2);
  if (major == 4 && minor == 4) return ReadAgile(info);
  if (minor == 2 && major >= 2 && major <= 4) return ReadCryptoApiRc4(info);
  if (minor == 3 && (major == 3 || major == 4)) Unsupported("extensible encryption");
  if (major == 1 && minor == 1) Unsupported("Office binary RC4 encryption");
  Garbled("names an unknown version " + std::to_string(major) + "." + std::to_string(minor));
}

}  // namespace jet::crypt
