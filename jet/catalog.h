#pragma once
// The catalog: MSysObjects (its definition is always page 2) read through the generic
// table reader, and MSysRelationships.
#include <map>
#include <vector>

#include "jet/page_file.h"
#include "jet/schema.h"

namespace jet {

inline constexpr PageNumber kCatalogTablePage = 2;
inline constexpr std::int16_t kObjectTypeTable = 1;
inline constexpr std::int16_t kObjectTypeLinkedOdbc = 4;
inline constexpr std::int16_t kObjectTypeQuery = 5;
inline constexpr std::int16_t kObjectTypeLinked = 6;
inline constexpr std::uint32_t kSystemObjectFlags = 0x80000002u;

struct Catalog {
  std::vector<CatalogEntry> entries;          // Id order
  std::map<std::int32_t, Bytes> properties;   // LvProp blobs by Id (non-empty ones)
};

Catalog ReadCatalog(const PageFile& file);
ObjectKind KindOf(std::int16_t type, std::int32_t flags);

// Relationships from MSysRelationships (empty when the table is absent).
class Database;
std::vector<Relationship> ReadRelationships(const Database& db);

}  // namespace jet
