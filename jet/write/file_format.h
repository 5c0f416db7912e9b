#pragma once
// The file formats the write side takes: Jet 4 (Access 2000-2003) and ACE 12 to 17
// (Access 2007-2019), which share the Jet 4 page layouts.
#include <cstdint>
#include <filesystem>

#include "jet/format/layout.h"
#include "jet/header.h"

namespace jet::write {

// The format `page0` (as stored) names; FormatError naming `file` for anything else.
FormatVersion WritableFormat(const std::uint8_t* page0, const std::filesystem::path& file);

// The page layouts the writer writes: Jet 4's, which every ACE version shares.
inline const format::Layout& WriterLayout() { return format::LayoutOf(FormatVersion::Jet4); }

}  // namespace jet::write
