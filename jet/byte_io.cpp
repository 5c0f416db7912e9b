#include "jet/byte_io.h"

namespace jet {

void ThrowDamaged(const std::string& what) { throw Error(text::ErrorKind::Damaged, "damaged database: " + what); }

}  // namespace jet
