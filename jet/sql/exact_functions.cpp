#include "jet/sql/exact_functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <optional>
#include <string>

#include "jet/sql/decimal.h"
#include "jet/sql/sql_error.h"
#include "jet/sql/value_bridge.h"

namespace jet::sql {
namespace {

using Args = sqlite3_value**;
using Body = void (*)(sqlite3_context*, int, Args);

template <Body F>
void Guarded(sqlite3_context* ctx, int argc, Args argv) {
  try {
    F(ctx, argc, argv);
  } catch (const std::exception& e) {
    text::KeepCurrentFailure();  // raised again by the engine with its kind
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

// The argument as an exact number; nullopt for Null.
std::optional<Decimal> Arg(sqlite3_value* v, const char* function) {
  if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  if (auto d = ExactNumber(v)) return d;
  throw SqlError(text::ErrorKind::TypeMismatch, std::string("Type mismatch in ") + function + ": '" + Utf8(ValueText(v).value_or(u"").substr(0, 40)) +
                 "' is not a number");
}

void Exact(sqlite3_context* ctx, int, Args argv) {
  if (auto d = Arg(argv[0], "a number")) return SetExactResult(ctx, *d);
  sqlite3_result_null(ctx);
}

void Real(sqlite3_context* ctx, int, Args argv) {
  if (auto d = Arg(argv[0], "a number")) return sqlite3_result_double(ctx, d->toDouble());
  sqlite3_result_null(ctx);
}

void Negate(sqlite3_context* ctx, int, Args argv) {
  if (auto d = Arg(argv[0], "-")) return SetExactResult(ctx, -*d);
  sqlite3_result_null(ctx);
}

template <Decimal (*Op)(const Decimal&, const Decimal&)>
void Arithmetic(sqlite3_context* ctx, int, Args argv) {
  auto a = Arg(argv[0], "an arithmetic operator"), b = Arg(argv[1], "an arithmetic operator");
  if (!a || !b) return sqlite3_result_null(ctx);
  SetExactResult(ctx, Op(*a, *b));
}

Decimal Add(const Decimal& a, const Decimal& b) { return a + b; }
Decimal Subtract(const Decimal& a, const Decimal& b) { return a - b; }
Decimal Multiply(const Decimal& a, const Decimal& b) { return a * b; }
Decimal Divide(const Decimal& a, const Decimal& b) { return a / b; }

// Round(x[, places]) half to even, as Jet rounds.
void Round(sqlite3_context* ctx, int argc, Args argv) {
  auto d = Arg(argv[0], "Round");
  if (!d) return sqlite3_result_null(ctx);
  long long places = 0;
  if (argc >= 2) {
    auto p = Arg(argv[1], "Round");
    if (!p) return sqlite3_result_null(ctx);
    places = std::llround(p->rounded(0).toDouble());
  }
  if (places < 0) throw SqlError("Invalid procedure call: Round digits must not be negative", text::ErrorKind::InvalidProcedureCall, "Round");
  SetExactResult(ctx, d->rounded(static_cast<int>(std::min<long long>(places, Decimal::kMaxScale))));
}

// Int rounds down, Fix towards zero.
template <bool Down>
void Whole(sqlite3_context* ctx, int, Args argv) {
  auto d = Arg(argv[0], Down ? "Int" : "Fix");
  if (!d) return sqlite3_result_null(ctx);
  Decimal whole = d->truncated();
  if (Down && d->negative() && Compare(whole, *d) != 0) whole = whole - Decimal::FromInteger(1);
  SetExactResult(ctx, whole);
}

void Absolute(sqlite3_context* ctx, int, Args argv) {
  auto d = Arg(argv[0], "Abs");
  if (!d) return sqlite3_result_null(ctx);
  SetExactResult(ctx, d->negative() ? -*d : *d);
}

void CCur(sqlite3_context* ctx, int, Args argv) {
  auto d = Arg(argv[0], "CCur");
  if (!d) throw SqlError("Invalid use of Null in CCur", text::ErrorKind::InvalidUseOfNull, "CCur");
  SetExactResult(ctx, Decimal::FromCurrency(d->toCurrency()));
}

void CDec(sqlite3_context* ctx, int, Args argv) {
  auto d = Arg(argv[0], "CDec");
  if (!d) throw SqlError("Invalid use of Null in CDec", text::ErrorKind::InvalidUseOfNull, "CDec");
  SetExactResult(ctx, *d);
}

// SQLite's aggregate memory is only 8-byte aligned: the sum is kept as bytes.
struct Total {
  long long count;
  unsigned char sum[sizeof(Decimal)];

  Decimal get() const {
    Decimal d;
    if (count > 0) std::memcpy(static_cast<void*>(&d), sum, sizeof d);
    return d;
  }
  void set(const Decimal& d) { std::memcpy(sum, static_cast<const void*>(&d), sizeof d); }
};
static_assert(std::is_trivially_copyable_v<Decimal>);

void TotalStep(sqlite3_context* ctx, int, Args argv) {
  try {
    auto* t = static_cast<Total*>(sqlite3_aggregate_context(ctx, sizeof(Total)));
    if (!t) return sqlite3_result_error_nomem(ctx);
    auto d = Arg(argv[0], "Sum");
    if (!d) return;
    t->set(t->get() + *d);
    ++t->count;
  } catch (const std::exception& e) {
    text::KeepCurrentFailure();  // raised again by the engine with its kind
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

template <bool Average>
void TotalFinal(sqlite3_context* ctx) {
  try {
    const auto* t = static_cast<const Total*>(sqlite3_aggregate_context(ctx, 0));
    if (!t || t->count == 0) return sqlite3_result_null(ctx);
    SetExactResult(ctx, Average ? t->get() / Decimal::FromInteger(t->count) : t->get());
  } catch (const std::exception& e) {
    text::KeepCurrentFailure();  // raised again by the engine with its kind
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

struct ScalarFunction {
  const char* name;
  int args;  // -1: any number
  Body body;
};

constexpr ScalarFunction kScalars[] = {
    {"jet_exact", 1, Guarded<Exact>},
    {"jet_exact_real", 1, Guarded<Real>},
    {"jet_exact_neg", 1, Guarded<Negate>},
    {"jet_exact_add", 2, Guarded<Arithmetic<Add>>},
    {"jet_exact_sub", 2, Guarded<Arithmetic<Subtract>>},
    {"jet_exact_mul", 2, Guarded<Arithmetic<Multiply>>},
    {"jet_exact_div", 2, Guarded<Arithmetic<Divide>>},
    {"jet_exact_round", -1, Guarded<Round>},
    {"jet_exact_int", 1, Guarded<Whole<true>>},
    {"jet_exact_fix", 1, Guarded<Whole<false>>},
    {"jet_exact_abs", 1, Guarded<Absolute>},
    {"jet_ccur", 1, Guarded<CCur>},
    {"jet_cdec", 1, Guarded<CDec>},
};

}  // namespace

void AddExactFunctions(std::vector<FunctionDefinition>& out) {
  for (const ScalarFunction& f : kScalars) {
    FunctionDefinition d;
    d.name = f.name;
    d.args = f.args;
    d.flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    d.scalar = f.body;
    out.push_back(d);
  }
  out.push_back(AggregateDefinition("jet_exact_sum", TotalStep, TotalFinal<false>));
  out.push_back(AggregateDefinition("jet_exact_avg", TotalStep, TotalFinal<true>));
}

}  // namespace jet::sql
