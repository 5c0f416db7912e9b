#include "jet/sql/types.h"

namespace jet::sql {
namespace {

int Rank(ColumnType t) {
  switch (t) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 3;
    case ColumnType::Currency: return 4;
    case ColumnType::Single: return 5;
    case ColumnType::Numeric: return 6;
    case ColumnType::Double: return 7;
    default: return 7;
  }
}

}  // namespace

TypeInfo MakeType(ColumnType type) {
  TypeInfo t;
  t.type = type;
  if (type == ColumnType::Numeric) {
    t.precision = 18;
    t.scale = 0;
  }
  return t;
}

bool IsTextType(ColumnType t) {
  return t == ColumnType::Text || t == ColumnType::Memo || t == ColumnType::ExtendedDateTime || t == ColumnType::Complex;
}

bool IsNumericType(ColumnType t) {
  switch (t) {
    case ColumnType::Boolean: case ColumnType::Byte: case ColumnType::Integer: case ColumnType::Long:
    case ColumnType::Currency: case ColumnType::Single: case ColumnType::Double: case ColumnType::Numeric:
      return true;
    default:
      return false;
  }
}

bool IsIntegerType(ColumnType t) {
  return t == ColumnType::Boolean || t == ColumnType::Byte || t == ColumnType::Integer || t == ColumnType::Long;
}

TypeInfo PromoteNumeric(const TypeInfo& a, const TypeInfo& b) {
  if (a.nullLiteral) return b;
  if (b.nullLiteral) return a;
  ColumnType x = IsNumericType(a.type) ? a.type : ColumnType::Double;
  ColumnType y = IsNumericType(b.type) ? b.type : ColumnType::Double;
  // Decimal with integers, Currency or Decimal stays Decimal; with Single or Double it is Double.
  const auto exactPartner = [](ColumnType t) { return IsIntegerType(t) || t == ColumnType::Currency || t == ColumnType::Numeric; };
  if (x == ColumnType::Numeric && exactPartner(y)) return a;
  if (y == ColumnType::Numeric && exactPartner(x)) return b;
  ColumnType r = Rank(x) >= Rank(y) ? x : y;
  if (r == ColumnType::Boolean) r = ColumnType::Integer;
  // Currency with Single gives Double
  if ((x == ColumnType::Currency && y == ColumnType::Single) || (y == ColumnType::Currency && x == ColumnType::Single))
    r = ColumnType::Double;
  return MakeType(r == ColumnType::Numeric ? ColumnType::Double : r);
}

TypeInfo CommonType(const TypeInfo& a, const TypeInfo& b) {
  if (a.nullLiteral) return b;
  if (b.nullLiteral) return a;
  if (a.type == b.type) {
    TypeInfo r = a;
    r.autoNumber = false;
    if (r.type == ColumnType::Text) r.size = std::max(a.size, b.size);
    return r;
  }
  if (IsTextType(a.type) && IsTextType(b.type)) return MakeType(ColumnType::Memo);
  if (IsNumericType(a.type) && IsNumericType(b.type)) return PromoteNumeric(a, b);
  TypeInfo t = MakeType(ColumnType::Text);
  t.size = 255;
  return t;
}

int StorageSize(const TypeInfo& t) {
  using C = ColumnType;
  switch (t.type) {
    case C::Boolean: case C::Byte: return 1;
    case C::Integer: return 2;
    case C::Long: case C::Single: return 4;
    case C::Currency: case C::Double: case C::DateTime: return 8;
    case C::GUID: return 16;
    case C::Numeric: return 17;
    case C::Text: case C::Binary: return t.size;
    default: return 0;  // Memo, OLE: no fixed size
  }
}

}  // namespace jet::sql
