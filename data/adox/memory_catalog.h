#pragma once
// A catalog held in memory: plain values behind the catalog interfaces. The engine
// binding fills one from the open database; tests build them by hand. Every member is
// public data; subclass an item to make an operation fail.
#include <memory>
#include <string>
#include <vector>

#include "data/adox/catalog.h"

namespace data::adox {

struct MemoryProperty : Property {
  std::u16string name;
  OleVariant value;
  MemoryProperty(std::u16string n, OleVariant v) : name(std::move(n)), value(std::move(v)) {}
  HRESULT get_Name(std::u16string& out) override { out = name; return S_OK; }
  HRESULT get_Value(OleVariant& out) override { out = value; return S_OK; }
};

template <class Item, class Interface>
struct MemoryCollection : Interface {
  std::vector<std::shared_ptr<Item>> items;
  HRESULT get_Count(std::int32_t& count) override {
    count = static_cast<std::int32_t>(items.size());
    return S_OK;
  }
  HRESULT get_Item(std::int32_t position, std::shared_ptr<Item>& item) override {
    if (position < 0 || position >= static_cast<std::int32_t>(items.size())) return E_INVALIDARG;
    item = items[position];
    return S_OK;
  }
};

using MemoryProperties = MemoryCollection<Property, Properties>;
using MemoryColumns = MemoryCollection<Column, Columns>;
using MemoryIndexes = MemoryCollection<Index, Indexes>;
using MemoryKeys = MemoryCollection<Key, Keys>;
using MemoryTables = MemoryCollection<Table, Tables>;

struct MemoryColumn : Column {
  std::u16string name;
  std::int32_t type = adVarWChar;
  std::int32_t definedSize = 0;
  std::shared_ptr<MemoryProperties> properties = std::make_shared<MemoryProperties>();
  HRESULT get_Name(std::u16string& out) override { out = name; return S_OK; }
  HRESULT get_Type(std::int32_t& out) override { out = type; return S_OK; }
  HRESULT get_DefinedSize(std::int32_t& out) override { out = definedSize; return S_OK; }
  HRESULT get_Properties(std::shared_ptr<Properties>& out) override { out = properties; return S_OK; }
};

struct MemoryIndex : Index {
  std::u16string name;
  bool primaryKey = false;
  bool unique = false;
  std::shared_ptr<MemoryColumns> columns = std::make_shared<MemoryColumns>();
  HRESULT get_Name(std::u16string& out) override { out = name; return S_OK; }
  HRESULT get_PrimaryKey(std::int16_t& out) override { out = primaryKey ? -1 : 0; return S_OK; }
  HRESULT get_Unique(std::int16_t& out) override { out = unique ? -1 : 0; return S_OK; }
  HRESULT get_Columns(std::shared_ptr<Columns>& out) override { out = columns; return S_OK; }
};

struct MemoryKey : Key {
  std::u16string name;
  std::int32_t type = adKeyPrimary;
  std::shared_ptr<MemoryColumns> columns = std::make_shared<MemoryColumns>();
  HRESULT get_Name(std::u16string& out) override { out = name; return S_OK; }
  HRESULT get_Type(std::int32_t& out) override { out = type; return S_OK; }
  HRESULT get_Columns(std::shared_ptr<Columns>& out) override { out = columns; return S_OK; }
};

struct MemoryTable : Table {
  std::u16string name;
  std::u16string type = u"TABLE";
  std::shared_ptr<MemoryColumns> columns = std::make_shared<MemoryColumns>();
  std::shared_ptr<MemoryIndexes> indexes = std::make_shared<MemoryIndexes>();
  std::shared_ptr<MemoryKeys> keys = std::make_shared<MemoryKeys>();
  HRESULT get_Name(std::u16string& out) override { out = name; return S_OK; }
  HRESULT get_Type(std::u16string& out) override { out = type; return S_OK; }
  HRESULT get_Columns(std::shared_ptr<Columns>& out) override { out = columns; return S_OK; }
  HRESULT get_Indexes(std::shared_ptr<Indexes>& out) override { out = indexes; return S_OK; }
  HRESULT get_Keys(std::shared_ptr<Keys>& out) override { out = keys; return S_OK; }
};

// A catalog whose tables are given directly (tests), or filled by the engine binding.
struct MemoryCatalog : Catalog {
  std::shared_ptr<MemoryTables> tables = std::make_shared<MemoryTables>();
  HRESULT put_ActiveConnection(TADOConnection&) override { return S_OK; }
  HRESULT get_Tables(std::shared_ptr<Tables>& out) override { out = tables; return S_OK; }
};

}  // namespace data::adox
