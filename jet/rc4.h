#pragma once
// RC4 as Jet uses it to mask the header region (jet/crypt/primitives.h).
#include <cstdint>
#include <span>

namespace jet {

void Rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

}  // namespace jet
