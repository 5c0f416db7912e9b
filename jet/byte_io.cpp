#include "jet/byte_io.h"

namespace jet {

namespace {
constexpr std::string_view kDamaged = "damaged database: ";
}

void ThrowDamaged(const std::string& what) { throw Error(text::ErrorKind::Damaged, std::string(kDamaged) + what); }
void ThrowDamagedBytes(const char* what) { ThrowDamaged(what); }

void ThrowDamagedObject(const std::string& object, const Error& cause) {
  std::string_view why = cause.what();
  if (why.starts_with(kDamaged)) why.remove_prefix(kDamaged.size());
  ThrowDamaged(object + " cannot be read: " + std::string(why));
}

}  // namespace jet
