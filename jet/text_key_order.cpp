#include "jet/text_key_order.h"

#include "jet/general_sort_order.h"
#include "jet/header.h"

namespace jet {

std::optional<TextKeyOrder> TextKeyOrderOf(const Header& header) {
  if (header.jet3()) {
    if (header.sortOrder == 0x409 && header.codePage == 1252) return TextKeyOrder::General97;
    return std::nullopt;
  }
  const auto edition =
      general_sort_order::EditionOf({static_cast<std::uint16_t>(header.sortOrder), header.sortOrderVersion});
  if (!edition) return std::nullopt;
  return *edition == general_sort_order::Edition::Access2010 ? TextKeyOrder::General2010 : TextKeyOrder::General;
}

}  // namespace jet
