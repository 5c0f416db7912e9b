#pragma once
// The failures of opening an encrypted file with a missing or wrong password. They
// never name the password.
namespace jet::crypt {

[[noreturn]] void ThrowPasswordRequired();
[[noreturn]] void ThrowWrongPassword();

}  // namespace jet::crypt
