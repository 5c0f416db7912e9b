#pragma once
// The schema catalog, in the shape of ADOX: Catalog -> Tables -> Table -> Columns,
// Indexes, Keys -> Column/Index/Key -> Properties -> Property. Every operation returns
// a result code (negative on failure, as COM does) and its result through an out
// argument, so a caller can report which operation failed. Objects are shared: a
// collection keeps its items alive.
#include <cstdint>
#include <memory>
#include <string>

#include "data/adox/ole_variant.h"

namespace data {
class TADOConnection;
}

namespace data::adox {

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline bool Failed(HRESULT hr) { return hr < 0; }

// What went wrong in the last failed operation, as COM's error info: the failing object
// sets it, whoever reports the failure takes it (empty when the object gave none).
inline std::u16string& ErrorInfo() {
  thread_local std::u16string description;
  return description;
}

// ADO DataTypeEnum values the Jet provider uses.
enum DataTypeEnum : std::int32_t {
  adEmpty = 0, adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adCurrency = 6,
  adDate = 7, adBoolean = 11, adUnsignedTinyInt = 17, adBigInt = 20, adGUID = 72, adBinary = 128,
  adWChar = 130, adNumeric = 131, adVarWChar = 202, adLongVarWChar = 203, adVarBinary = 204,
  adLongVarBinary = 205
};
enum KeyTypeEnum : std::int32_t { adKeyPrimary = 1, adKeyForeign = 2, adKeyUnique = 3 };

class Property {
 public:
  virtual ~Property() = default;
  virtual HRESULT get_Name(std::u16string& name) = 0;
  virtual HRESULT get_Value(OleVariant& value) = 0;
};

class Properties {
 public:
  virtual ~Properties() = default;
  virtual HRESULT get_Count(std::int32_t& count) = 0;
  virtual HRESULT get_Item(std::int32_t position, std::shared_ptr<Property>& item) = 0;
};

class Column {
 public:
  virtual ~Column() = default;
  virtual HRESULT get_Name(std::u16string& name) = 0;
  virtual HRESULT get_Type(std::int32_t& type) = 0;  // DataTypeEnum
  virtual HRESULT get_DefinedSize(std::int32_t& size) = 0;
  virtual HRESULT get_Properties(std::shared_ptr<Properties>& properties) = 0;
};

class Columns {
 public:
  virtual ~Columns() = default;
  virtual HRESULT get_Count(std::int32_t& count) = 0;
  virtual HRESULT get_Item(std::int32_t position, std::shared_ptr<Column>& item) = 0;
};

class Index {
 public:
  virtual ~Index() = default;
  virtual HRESULT get_Name(std::u16string& name) = 0;
  virtual HRESULT get_PrimaryKey(std::int16_t& value) = 0;  // nonzero is true
  virtual HRESULT get_Unique(std::int16_t& value) = 0;
  virtual HRESULT get_Columns(std::shared_ptr<Columns>& columns) = 0;
};

class Indexes {
 public:
  virtual ~Indexes() = default;
  virtual HRESULT get_Count(std::int32_t& count) = 0;
  virtual HRESULT get_Item(std::int32_t position, std::shared_ptr<Index>& item) = 0;
};

class Key {
 public:
  virtual ~Key() = default;
  virtual HRESULT get_Name(std::u16string& name) = 0;
  virtual HRESULT get_Type(std::int32_t& type) = 0;  // KeyTypeEnum
  virtual HRESULT get_Columns(std::shared_ptr<Columns>& columns) = 0;
};

class Keys {
 public:
  virtual ~Keys() = default;
  virtual HRESULT get_Count(std::int32_t& count) = 0;
  virtual HRESULT get_Item(std::int32_t position, std::shared_ptr<Key>& item) = 0;
};

class Table {
 public:
  virtual ~Table() = default;
  virtual HRESULT get_Name(std::u16string& name) = 0;
  virtual HRESULT get_Type(std::u16string& type) = 0;  // "TABLE", "SYSTEM TABLE", ...
  virtual HRESULT get_Columns(std::shared_ptr<Columns>& columns) = 0;
  virtual HRESULT get_Indexes(std::shared_ptr<Indexes>& indexes) = 0;
  virtual HRESULT get_Keys(std::shared_ptr<Keys>& keys) = 0;
};

class Tables {
 public:
  virtual ~Tables() = default;
  virtual HRESULT get_Count(std::int32_t& count) = 0;
  virtual HRESULT get_Item(std::int32_t position, std::shared_ptr<Table>& item) = 0;
};

class Catalog {
 public:
  virtual ~Catalog() = default;
  // Binds the catalog to an open connection; reads its schema.
  virtual HRESULT put_ActiveConnection(TADOConnection& connection) = 0;
  virtual HRESULT get_Tables(std::shared_ptr<Tables>& tables) = 0;
};

// Creates a new, unbound catalog over the engine binding (the "Create(intfObj)" step).
HRESULT CreateCatalog(std::unique_ptr<Catalog>& catalog);

}  // namespace data::adox
