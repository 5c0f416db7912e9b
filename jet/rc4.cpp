#include "jet/rc4.h"

#include "jet/crypt/primitives.h"

namespace jet {

void Rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
  crypt::Rc4Stream(key).apply(data);
}

}  // namespace jet
