#include "reports/connection_catalog.h"

namespace reports {

CatalogSource ConnectionCatalog(data::TADOConnection& connection,
                                std::function<void()> ensureComInitialized) {
  CatalogSource source;
  source.ensureComInitialized = std::move(ensureComInitialized);
  source.create = [](std::unique_ptr<data::adox::Catalog>& catalog) {
    return data::adox::CreateCatalog(catalog);
  };
  source.bind = [&connection](data::adox::Catalog& catalog) {
    (void)catalog.put_ActiveConnection(connection);
  };
  return source;
}

void SpeedButton2Click(InfoView& view, data::TADOConnection& connection, FailureBox& box,
                       std::function<void()> ensureComInitialized) {
  SpeedButton2Click(view, connection.Connected(),
                    ConnectionCatalog(connection, std::move(ensureComInitialized)), box);
}

}  // namespace reports
