#include "jet/crypt/jet_page_encoding.h"

#include "jet/crypt/block_key.h"
#include "jet/crypt/primitives.h"

namespace jet::crypt {

namespace {

class JetRc4Pages : public PageCipher {
 public:
  explicit JetRc4Pages(std::uint32_t databaseKey) : databaseKey_(databaseKey) {}
  void decrypt(std::uint32_t page, std::span<std::uint8_t> data) const override { apply(page, data); }
  void encrypt(std::uint32_t page, std::span<std::uint8_t> data) const override { apply(page, data); }

 private:
  void apply(std::uint32_t page, std::span<std::uint8_t> data) const {
    Rc4Stream(PageBlockKey(databaseKey_, page)).apply(data);
  }
  std::uint32_t databaseKey_;
};

}  // namespace

std::unique_ptr<PageCipher> JetPageEncoding(std::uint32_t databaseKey) {
  return std::make_unique<JetRc4Pages>(databaseKey);
}

}  // namespace jet::crypt
