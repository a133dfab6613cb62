#include "omnixserver/pkg/events/engine/splits/calculatorv2/erlang/erlang.h"

#include <cmath>
#include <cstdint>

namespace omnix::splits::calculatorv2::erlang {

namespace {

// The constant as the stored tables were computed with it.
constexpr double kE = 2.718281828459045;
constexpr double kRate = 20;
constexpr int kShape = 5;
// The bisection stops after this many halvings or at this width.
constexpr int kMaxHalvings = 50;
constexpr double kWidth = 0.0001;

// The distribution function: 1 - sum over n < 5 of e^(-20x) (20x)^n / n!.
double cdf(double x) {
  double sum = 0;
  double factorial = 1;
  for (int n = 0; n < kShape; ++n) {
    if (n > 0) factorial *= n;
    sum += std::pow(kE, -kRate * x) * std::pow(kRate * x, n) / factorial;
  }
  return 1 - sum;
}

decimal::Decimal entry(int64_t pRaw) {
  if (pRaw <= 0) return decimal::Decimal();
  if (pRaw >= 10000) return decimal::Decimal::FromInt(1);
  const double p = static_cast<double>(pRaw) / 10000.0;
  double lo = 0;
  double hi = 1;
  double mid = 0;
  for (int halvings = 0;; ++halvings) {
    mid = (lo + hi) / 2;
    if (halvings >= kMaxHalvings || hi - lo <= kWidth) break;
    if (p > cdf(mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // Half to even, the rounding the table was first computed with.
  return decimal::Decimal(static_cast<int64_t>(std::nearbyint(mid * 10000)));
}

std::array<decimal::Decimal, kTableSize> build() {
  std::array<decimal::Decimal, kTableSize> t{};
  for (size_t i = 0; i < kTableSize; ++i) t[i] = entry(static_cast<int64_t>(i) * 10);
  return t;
}

}  // namespace

const std::array<decimal::Decimal, kTableSize>& Table() {
  static const std::array<decimal::Decimal, kTableSize> table = build();
  return table;
}

decimal::Decimal Quantile(decimal::Decimal p) {
  const auto& t = Table();
  if (p.raw <= 0) return t.front();
  if (p.raw >= 10000) return t.back();
  const int64_t index = p.raw * 1000 / 10000;
  const decimal::Decimal f(p.raw * 1000 - index * 10000);
  const decimal::Decimal a = t[static_cast<size_t>(index)];
  const decimal::Decimal b = t[static_cast<size_t>(index) + 1];
  return a + (b - a).Mult(f);
}

}  // namespace omnix::splits::calculatorv2::erlang
