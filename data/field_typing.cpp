#include "data/field_typing.h"

#include <algorithm>

#include "data/adox/catalog.h"
#include "text/cp1251.h"
#include "text/letter_case.h"

namespace data {
namespace {

using jet::ColumnType;

// Scale the data layer declares for a BCD field: a negative scale counts as 4.
int BcdLength(int scale) { return scale < 0 ? 4 : scale; }

}  // namespace

ProviderColumn DescribeColumn(const SourceColumn& column) {
  ProviderColumn out;
  switch (column.type) {
    case ColumnType::Boolean:  out.adoType = adox::adBoolean; out.definedSize = 2; break;
    case ColumnType::Byte:     out.adoType = adox::adUnsignedTinyInt; out.definedSize = 1; break;
    case ColumnType::Integer:  out.adoType = adox::adSmallInt; out.definedSize = 2; break;
    case ColumnType::Long:
      out.adoType = adox::adInteger;
      out.definedSize = 4;
      out.isAutoIncrement = column.autoNumber;
      break;
    case ColumnType::Currency:
      out.adoType = adox::adCurrency;
      out.definedSize = 8;
      out.precision = 19;
      out.scale = -1;  // the provider gives no scale for Currency
      break;
    case ColumnType::Single:   out.adoType = adox::adSingle; out.definedSize = 4; break;
    case ColumnType::Double:   out.adoType = adox::adDouble; out.definedSize = 8; break;
    case ColumnType::DateTime: out.adoType = adox::adDate; out.definedSize = 8; break;
    case ColumnType::Binary:
      out.adoType = column.fixedLength ? adox::adBinary : adox::adVarBinary;
      out.definedSize = column.size;
      break;
    case ColumnType::Text:
      out.adoType = column.fixedLength ? adox::adWChar : adox::adVarWChar;
      out.definedSize = column.size;
      break;
    case ColumnType::OLE:      out.adoType = adox::adLongVarBinary; out.definedSize = 0; break;
    case ColumnType::Memo:     out.adoType = adox::adLongVarWChar; out.definedSize = 0; break;
    case ColumnType::GUID:     out.adoType = adox::adGUID; out.definedSize = 16; break;
    case ColumnType::Numeric:
      out.adoType = adox::adNumeric;
      out.definedSize = 16;
      out.precision = column.precision;
      out.scale = column.scale;
      break;
    case ColumnType::BigInt:
      out.adoType = adox::adBigInt;
      out.definedSize = 8;
      out.precision = 19;
      break;
    // Kinds the ACE provider has no plain OLE DB type for, described by the text they read as:
    // a Date/Time Extended value "yyyy-mm-dd hh:nn:ss.fffffff", the values of a complex column.
    case ColumnType::ExtendedDateTime: out.adoType = adox::adVarWChar; out.definedSize = 27; break;
    case ColumnType::Complex:  out.adoType = adox::adLongVarWChar; out.definedSize = 0; break;
  }
  return out;
}

std::optional<FieldTyping> TypeField(const ProviderColumn& column, bool bcd) {
  FieldTyping t;
  switch (column.adoType) {
    case 2: case 16: t.type = ftSmallint; break;
    case 3: case 10: case 19:
      t.type = column.isAutoIncrement ? ftAutoInc : ftInteger;
      break;
    case 4: case 5: t.type = ftFloat; break;
    case 6:
      t.type = ftBCD;
      t.declaredLength = BcdLength(column.scale);
      break;
    case 7: case 64: case 135: case 137: t.type = ftDateTime; break;
    case 8: case 202: t.type = ftWideString; t.declaredLength = column.definedSize; break;
    case 9: t.type = ftIDispatch; break;
    case 11: t.type = ftBoolean; break;
    case 12: case 138: t.type = ftVariant; break;
    case 13: t.type = ftInterface; break;
    case 14: case 131: case 139:
      if (column.adoType == 131 && column.scale == 0 && column.precision < 10) {
        t.type = ftInteger;
      } else if (bcd) {
        t.type = ftBCD;
        t.declaredLength = BcdLength(column.scale);
      } else {
        t.type = ftFloat;
      }
      break;
    case 17: case 18: t.type = ftWord; break;
    case 20: case 21: t.type = ftLargeint; break;
    case 72: t.type = ftGuid; t.declaredLength = 38; break;
    case 128: t.type = ftBytes; t.declaredLength = column.definedSize; break;
    case 129: t.type = ftFixedChar; t.declaredLength = column.definedSize; break;
    case 130: t.type = ftFixedWideChar; t.declaredLength = column.definedSize; break;
    case 133: t.type = ftDate; break;
    case 134: t.type = ftTime; break;
    case 136: t.type = ftDataSet; break;
    case 200: t.type = ftString; t.declaredLength = column.definedSize; break;
    case 201: t.type = ftMemo; break;
    case 203: t.type = ftWideMemo; break;
    case 204: t.type = ftVarBytes; t.declaredLength = column.definedSize; break;
    case 205: t.type = ftBlob; break;
    default: return std::nullopt;
  }
  t.dataSize = DataSizeOf(t.type, t.declaredLength);
  return t;
}

int DataSizeOf(TFieldType type, int declaredLength) {
  switch (type) {
    case ftString: case ftFixedChar: case ftGuid: case ftOraInterval: return declaredLength + 1;
    case ftWideString: case ftFixedWideChar: return 2 * declaredLength + 2;
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftFloat: case ftCurrency: case ftDateTime: case ftLargeint: return 8;
    case ftTimeStamp: case ftOraTimeStamp: return 16;
    case ftBCD: case ftFMTBcd: return 34;
    case ftBytes: return declaredLength;
    case ftVarBytes: case ftReference: return declaredLength + 2;
    default: return 0;
  }
}

std::vector<text::AnsiString> NameFields(const std::vector<std::u16string>& columnNames) {
  std::vector<text::AnsiString> names;
  names.reserve(columnNames.size());
  const auto taken = [&names](const text::AnsiString& candidate) {
    return std::any_of(names.begin(), names.end(), [&](const text::AnsiString& n) {
      return text::SameText(n, candidate);
    });
  };
  for (const std::u16string& wide : columnNames) {
    const text::AnsiString name = text::Utf16ToCp1251(wide);
    if (!name.empty() && !taken(name)) {
      names.push_back(name);
      continue;
    }
    for (int n = 1;; ++n) {
      const text::AnsiString candidate =
          name.empty() ? "COLUMN" + std::to_string(n) : name + "_" + std::to_string(n);
      if (!taken(candidate)) {
        names.push_back(candidate);
        break;
      }
    }
  }
  return names;
}

}  // namespace data
