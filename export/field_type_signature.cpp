#include "export/field_type_signature.h"

namespace exports {

using namespace data;

char SignatureLetter(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
      return 'i';
    case ftBoolean:
      return 'b';
    case ftFloat:
      return 'f';
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
      return 'd';
    default:
      return 's';
  }
}

text::AnsiString FieldTypeSignature(TDataSet& dataset) {
  const int count = dataset.FieldCount();
  if (count >= 255) return {};
  text::AnsiString signature;
  signature.reserve(count);
  for (int i = 0; i < count; ++i) signature += SignatureLetter(dataset.Fields().Fields(i).DataType());
  return signature;
}

std::string_view TruncateTo254(std::string_view value) {
  return value.substr(0, 254);
}

}  // namespace exports
