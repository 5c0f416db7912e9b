#pragma once
// Short ways to build in-memory catalogs for the report tests.
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "data/adox/memory_catalog.h"

namespace reportstest {

namespace adox = data::adox;

struct Prop {
  std::u16string name;
  adox::OleVariant value;
};

inline std::shared_ptr<adox::MemoryColumn> Column(std::u16string name, std::int32_t type = 3,
                                                  std::int32_t size = 4,
                                                  std::initializer_list<Prop> props = {}) {
  auto column = std::make_shared<adox::MemoryColumn>();
  column->name = std::move(name);
  column->type = type;
  column->definedSize = size;
  for (const auto& p : props)
    column->properties->items.push_back(std::make_shared<adox::MemoryProperty>(p.name, p.value));
  return column;
}

inline std::shared_ptr<adox::MemoryIndex> Index(std::u16string name, bool primaryKey, bool unique,
                                                std::initializer_list<std::u16string> columns) {
  auto index = std::make_shared<adox::MemoryIndex>();
  index->name = std::move(name);
  index->primaryKey = primaryKey;
  index->unique = unique;
  for (const auto& c : columns) index->columns->items.push_back(Column(c));
  return index;
}

inline std::shared_ptr<adox::MemoryKey> Key(std::u16string name, std::int32_t type,
                                            std::initializer_list<std::u16string> columns) {
  auto key = std::make_shared<adox::MemoryKey>();
  key->name = std::move(name);
  key->type = type;
  for (const auto& c : columns) key->columns->items.push_back(Column(c));
  return key;
}

inline std::shared_ptr<adox::MemoryTable> Table(std::u16string name, std::u16string type = u"TABLE") {
  auto table = std::make_shared<adox::MemoryTable>();
  table->name = std::move(name);
  table->type = std::move(type);
  return table;
}

inline adox::OleVariant B(bool v) { return adox::OleVariant::Bool(v); }
inline adox::OleVariant I(std::int64_t v) { return adox::OleVariant::Int(v); }
inline adox::OleVariant T(std::u16string v) { return adox::OleVariant::Text(std::move(v)); }
inline adox::OleVariant E() { return adox::OleVariant::Empty(); }

}  // namespace reportstest
