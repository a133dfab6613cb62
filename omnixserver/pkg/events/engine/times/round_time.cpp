#include "omnixserver/pkg/events/engine/times/round_time.h"

#include <array>

#include "omnixserver/pkg/events/engine/times/time_record.h"

namespace omnix::times {
namespace {

using decimal::Decimal;
using decimal::detail::WrapAdd;
using decimal::detail::WrapSub;

constexpr int64_t kSecond = 10000;
constexpr int64_t kMinute = 60 * kSecond;

// Up towards plus infinity to a multiple of unit; a negative time moves towards zero.
template <int64_t unit>
Decimal Ceil(Decimal t) {
  const int64_t rest = t.raw % unit;  // has the sign of t
  if (rest == 0) return t;
  return Decimal(rest > 0 ? WrapAdd(WrapSub(t.raw, rest), unit) : WrapSub(t.raw, rest));
}

// Down towards minus infinity to a multiple of unit.
template <int64_t unit>
Decimal Floor(Decimal t) {
  const int64_t rest = t.raw % unit;
  if (rest == 0) return t;
  return Decimal(rest > 0 ? WrapSub(t.raw, rest) : WrapSub(WrapSub(t.raw, rest), unit));
}

// To the nearest multiple of 10^-places s, halves away from zero.
template <int places>
Decimal Nearest(Decimal t) {
  return t.Round(places);
}

Decimal Unchanged(Decimal t) { return t; }

// The part below the full minute dropped, towards zero.
Decimal TruncMinute(Decimal t) { return Decimal(WrapSub(t.raw, t.raw % kMinute)); }

// To the nearest full minute, 30 s going up; a negative time is rounded as
// the mirror of its positive, like the other codes that round to the nearest.
Decimal NearestMinute(Decimal t) {
  const int64_t rest = t.raw % kMinute;
  const int64_t down = WrapSub(t.raw, rest);  // towards zero
  if (rest >= kMinute / 2) return Decimal(WrapAdd(down, kMinute));
  if (rest <= -kMinute / 2) return Decimal(WrapSub(down, kMinute));
  return Decimal(down);
}

using RoundingFunc = Decimal (*)(Decimal);

// The highest rounding code with a meaning.
constexpr int64_t kMaxCode = 102;

// Indexed by rounding code; codes without an entry leave the time unchanged.
constexpr std::array<RoundingFunc, kMaxCode + 1> MakeRoundingTable() {
  std::array<RoundingFunc, kMaxCode + 1> f{};
  f[0] = Unchanged;
  f[1] = Ceil<10000>;
  f[2] = Ceil<1000>;
  f[3] = Ceil<100>;
  f[4] = Ceil<10>;
  f[5] = Unchanged;
  f[11] = Nearest<0>;
  f[12] = Nearest<1>;
  f[13] = Nearest<2>;
  f[14] = Nearest<3>;
  f[15] = Unchanged;
  f[21] = Floor<10000>;
  f[22] = Floor<1000>;
  f[23] = Floor<100>;
  f[24] = Floor<10>;
  f[25] = Unchanged;
  f[100] = Ceil<kMinute>;
  f[101] = TruncMinute;
  f[102] = NearestMinute;
  return f;
}

constexpr std::array<RoundingFunc, kMaxCode + 1> roundingFct = MakeRoundingTable();

}  // namespace

Decimal RoundTime(Decimal t, int64_t roundingCode) {
  if (t == kNoTime) return t;
  // -n is 20 + n; tested before the addition so that no code can overflow.
  if (roundingCode < 0) {
    if (roundingCode < -(kMaxCode - 20)) return t;
    roundingCode = 20 - roundingCode;
  }
  if (roundingCode > kMaxCode) return t;
  const RoundingFunc f = roundingFct[static_cast<size_t>(roundingCode)];
  return f != nullptr ? f(t) : t;
}

}  // namespace omnix::times
