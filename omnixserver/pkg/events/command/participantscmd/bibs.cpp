// Bib proposals: a preferred bib, the bib ranges of a contest with their
// filters, the forbidden bibs, and one of two strategies (fill the lowest
// gap, or go above the highest bib in use). Nothing here writes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/command/participantscmd/internal.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/gen/bib_index.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::participantscmd {

namespace {

using RangeList = std::vector<bibranges::BibRangePtr>;

// The six inputs of one search.
struct bibSearch {
  bool inBetween = false;   // fill the lowest gap instead of going above
  int64_t preferred = 0;    // 0 = none
  int64_t minimum = 0;      // the lowest bib to propose
  bool useRanges = false;   // keep to the candidate ranges
  RangeList candidates;     // in ID order
  gen::PartID current = 0;  // its own bib counts as free
};

int64_t maxBibInUse(engine::Engine& e) { return e.PartIDs()->BibIndex->MaxExisting(); }

// Held by nobody other than the current participant, and not forbidden.
bool isBibAllowedAndFree(engine::Engine& e, int64_t bib, gen::PartID current) {
  auto [holder, held] = e.Participants->PIDByBib(bib);
  if (held && holder != current) return false;
  return !e.ForbiddenBibs->IsForbidden(bib);
}

// The event's ranges in ascending ID order.
errors::Result<RangeList> allRanges(engine::Engine& e) {
  auto [list, err] = e.BibRanges->Get();
  if (err) return {{}, err};
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a->ID < b->ID; });
  return {std::move(list), nullptr};
}

bool tryPreferredBib(engine::Engine& e, const bibSearch& s, int64_t& out) {
  if (s.preferred <= 0 || s.preferred < s.minimum) return false;
  if (!isBibAllowedAndFree(e, s.preferred, s.current)) return false;
  if (s.useRanges) {
    bool inside = std::any_of(s.candidates.begin(), s.candidates.end(), [&](const auto& r) {
      return !r->Disabled && r->BibStart <= s.preferred && s.preferred <= r->BibEnd;
    });
    if (!inside) return false;
  }
  out = s.preferred;
  return true;
}

errors::Result<bool> tryNewBibInBetween(engine::Engine& e, const bibSearch& s, int64_t& out) {
  if (s.useRanges) {
    for (const auto& r : s.candidates) {
      if (r->Disabled || r->BibEnd < s.minimum) continue;
      for (int64_t b = std::max(r->BibStart, s.minimum); b <= r->BibEnd; ++b) {
        if (isBibAllowedAndFree(e, b, s.current)) {
          out = b;
          return {true, nullptr};
        }
      }
    }
  }
  int64_t upper = maxBibInUse(e);
  RangeList ranges;
  if (s.useRanges) {
    auto [end, err] = e.BibRanges->GetRangesEnd();
    if (err) return {false, err};
    upper = std::max(upper, end);
    auto [all, aerr] = allRanges(e);
    if (aerr) return {false, aerr};
    ranges = std::move(all);
  }
  for (int64_t b = s.minimum; b < upper;) {
    if (s.useRanges) {
      auto in = std::find_if(ranges.begin(), ranges.end(),
                             [&](const auto& r) { return r->BibStart <= b && b <= r->BibEnd; });
      if (in != ranges.end()) {
        b = (*in)->BibEnd + 1;
        continue;
      }
    }
    if (isBibAllowedAndFree(e, b, s.current)) {
      out = b;
      return {true, nullptr};
    }
    ++b;
  }
  return {false, nullptr};
}

bool tryBibAboveMaxInRanges(engine::Engine& e, const bibSearch& s, int64_t& out) {
  const int64_t maxInUse = maxBibInUse(e);
  for (const auto& r : s.candidates) {
    if (r->Disabled || r->BibEnd < s.minimum) continue;
    int64_t start = r->BibStart;
    for (int64_t b = std::min(maxInUse, r->BibEnd); b >= r->BibStart; --b) {
      auto [holder, held] = e.Participants->PIDByBib(b);
      if (held && holder != s.current) {
        start = b + 1;
        break;
      }
    }
    for (int64_t b = start; b <= r->BibEnd; ++b) {
      if (b >= s.minimum && isBibAllowedAndFree(e, b, s.current)) {
        out = b;
        return true;
      }
    }
  }
  return false;
}

errors::Result<int64_t> getGlobalFallbackBib(engine::Engine& e, const bibSearch& s) {
  int64_t x = maxBibInUse(e);
  auto [holder, held] = e.Participants->PIDByBib(x);
  if (!(held && s.current != 0 && holder == s.current)) ++x;
  if (s.useRanges) {
    auto [end, err] = e.BibRanges->GetRangesEnd();
    if (err) return {0, err};
    if (end > x) x = end + 1;
  }
  int64_t b = std::max(x, s.minimum);
  while (e.ForbiddenBibs->IsForbidden(b)) ++b;
  return {b, nullptr};
}

errors::Result<int64_t> getNewBibWithSettings(engine::Engine& e, bibSearch s) {
  if (s.minimum <= 0) s.minimum = 1;
  int64_t bib = 0;
  if (tryPreferredBib(e, s, bib)) return {bib, nullptr};
  if (s.inBetween) {
    auto [found, err] = tryNewBibInBetween(e, s, bib);
    if (err) return {0, err};
    if (found) return {bib, nullptr};
  } else if (s.useRanges && !s.candidates.empty()) {
    if (tryBibAboveMaxInRanges(e, s, bib)) return {bib, nullptr};
  }
  return getGlobalFallbackBib(e, s);
}

// The contest of the participant (0: none) with the changes applied.
int64_t contestOf(engine::Engine& e, gen::PartID pid, const variant::VariantMap& changes) {
  int64_t contest = 0;
  if (pid > 0) {
    if (auto [rec, err] = e.Participants->Get(pid); !err && rec) contest = rec->Contest;
  }
  if (variant::VariantMap::Item it = changes.GetItem("CONTEST"); it.found) {
    contest = it.value.toInt();
  }
  return contest;
}

// The ranges of the participant's contest, each with a filter kept only when
// the filter holds for the participant as it would be with the changes.
errors::Result<RangeList> getBibRangesForPidAndChanges(engine::Engine& e, gen::PartID pid,
                                                       const variant::VariantMap& changes) {
  const int64_t contest = contestOf(e, pid, changes);
  if (contest <= 0) return {{}, nullptr};
  auto [ranges, err] = e.BibRanges->GetByContest(contest);
  if (err) return {{}, err};
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const auto& a, const auto& b) { return a->ID < b->ID; });
  RangeList out;
  for (const auto& r : ranges) {
    std::string_view filter = helpers::TrimSpace(r->Filter);
    if (filter.empty()) {
      out.push_back(r);
      continue;
    }
    // checkBibRangeFilter: the filter's value for the changed copy.
    bool holds = false;
    errors::Error ferr = internal::WithChangedCopy(e, pid, changes, [&](gen::PartID copy) {
      fields::FieldPtr f = e.Fields->GetField(filter, nullptr);
      std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
      holds = f && f->GetValue(copy, env.get()).toBool();
      return errors::Error();
    });
    if (ferr) return {{}, ferr};
    if (holds) out.push_back(r);
  }
  return {std::move(out), nullptr};
}

}  // namespace

errors::Result<int64_t> Participants::GetNewBib(bool inBetween, int64_t minBib) {
  bibSearch s;
  s.inBetween = inBetween;
  s.minimum = minBib;
  return getNewBibWithSettings(e_, std::move(s));
}

errors::Result<int64_t> Participants::GetNewBibInRangesForContest(bool inBetween,
                                                                  int64_t preferredBib,
                                                                  int64_t contestID) {
  auto [ranges, err] = e_.BibRanges->GetByContest(contestID);
  if (err) return {0, err};
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const auto& a, const auto& b) { return a->ID < b->ID; });
  bibSearch s;
  s.inBetween = inBetween;
  s.preferred = preferredBib;
  s.minimum = 1;
  s.useRanges = true;
  s.candidates = std::move(ranges);
  return getNewBibWithSettings(e_, std::move(s));
}

errors::Result<int64_t> Participants::GetNewBibInRangesForPID(bool inBetween, int64_t minBib,
                                                              gen::PartID pid) {
  auto [ranges, err] = getBibRangesForPidAndChanges(e_, pid, {});
  if (err) return {0, err};
  bibSearch s;
  s.inBetween = inBetween;
  s.minimum = minBib;
  s.useRanges = true;
  s.candidates = std::move(ranges);
  s.current = pid;
  return getNewBibWithSettings(e_, std::move(s));
}

errors::Result<int64_t> Participants::GetNewBibInRangesForRecord(
    bool inBetween, int64_t preferredBib, const variant::VariantMap& record) {
  auto [ranges, err] = getBibRangesForPidAndChanges(e_, 0, record);
  if (err) return {0, err};
  bibSearch s;
  s.inBetween = inBetween;
  s.preferred = preferredBib;
  s.minimum = 1;
  s.useRanges = true;
  s.candidates = std::move(ranges);
  return getNewBibWithSettings(e_, std::move(s));
}

errors::Result<int64_t> Participants::FreeBib(bool maxBibPlus1, int64_t contestID,
                                              int64_t preferredBib) {
  if (contestID <= 0) return GetNewBib(!maxBibPlus1, preferredBib);
  return GetNewBibInRangesForContest(!maxBibPlus1, preferredBib, contestID);
}

errors::Result<int64_t> Participants::FreeBibInRange(bool maxBibPlus1, int64_t rangeID) {
  auto [range, err] = e_.BibRanges->GetByID(rangeID);
  if (err) return {0, err};
  bibSearch s;
  s.inBetween = !maxBibPlus1;
  s.minimum = 1;
  s.useRanges = true;
  s.candidates = {range};
  return getNewBibWithSettings(e_, std::move(s));
}

errors::Result<std::vector<model::BibRange>> Participants::BibRanges(
    int64_t recordID, const variant::VariantMap& changes) {
  gen::PartID pid = 0;
  if (recordID > 0) {
    auto [found, ok] = e_.Participants->PIDByID(recordID);
    if (!ok) return {{}, errors::New("pid not found", errors::ErrNo{-400})};
    pid = found;
  }
  auto [ranges, err] = getBibRangesForPidAndChanges(e_, pid, changes);
  if (err) return {{}, err};
  std::vector<model::BibRange> out;
  out.reserve(ranges.size());
  for (const auto& r : ranges) out.push_back(*r);
  return {std::move(out), nullptr};
}

std::vector<int64_t> Participants::ForbiddenBibs() { return e_.ForbiddenBibs->Get(); }

}  // namespace omnix::participantscmd
