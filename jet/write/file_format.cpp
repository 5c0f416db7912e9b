#include "jet/write/file_format.h"

#include <cstring>

#include "jet/error.h"

namespace jet::write {

FormatVersion WritableFormat(const std::uint8_t* page0, const std::filesystem::path& file) {
  const std::uint8_t version = page0[kHeaderVersionOffset];
  const bool jet = std::memcmp(page0 + 4, "Standard Jet DB", 15) == 0;
  const bool ace = std::memcmp(page0 + 4, "Standard ACE DB", 15) == 0;
  const bool known = (jet && version == std::uint8_t(FormatVersion::Jet4)) ||
                     (ace && version >= std::uint8_t(FormatVersion::Ace12) && version <= std::uint8_t(FormatVersion::Ace17));
  if (jet && version == std::uint8_t(FormatVersion::Jet3))
    throw FormatError(text::ErrorKind::WriteVersionUnsupported, "Access 97 (Jet 3) files are read-only: Tabulon reads them but does not write them",
                      {FormatVersionName(version)});
  if (page0[0] == 0 && (jet || ace) && !known)
    throw FormatError(text::ErrorKind::UnknownVersion, "not a writable Access database: the file is " + FormatVersionName(version) +
                      "; Access 2000-2003 (Jet 4) and Access 2007-2019 (ACE) files are written", std::to_string(version));
  if (page0[0] != 0 || !known)
    throw FormatError("not an Access 2000-2019 database Tabulon writes: " + file.string(), file.string());
  return FormatVersion(version);
}

}  // namespace jet::write
