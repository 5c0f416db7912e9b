#pragma once
// The catalog of a Jet database: tables with their provider type texts, columns with
// ADO data types, defined sizes and the provider's properties, indexes and keys.
#include <string>

#include "data/adox/memory_catalog.h"
#include "jet/database.h"

namespace data::adox {

// "TABLE", "SYSTEM TABLE" (Jet's own MSys tables), "ACCESS TABLE" (MSys tables Access
// keeps), "LINK", "PASS-THROUGH", "VIEW" (saved select queries without parameters);
// empty for catalog entries the catalog does not list.
std::u16string TableTypeOf(const jet::Database& database, const jet::CatalogEntry& entry);

// Replaces the catalog's tables by the database's, in catalog order.
void FillCatalog(const jet::Database& database, MemoryCatalog& catalog);

// A catalog that reads the database of the connection it is bound to.
class JetCatalog : public MemoryCatalog {
 public:
  HRESULT put_ActiveConnection(TADOConnection& connection) override;
};

}  // namespace data::adox
