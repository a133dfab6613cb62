// The reader of split ranks and gaps: automatic rankings per split, mode and
// grouping (or the context's automatic ranking), and their answers as field
// values.
#include <optional>
#include <string>

#include "omnixserver/pkg/events/engine/fields/splitfields/split_fields.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::splitfields {
namespace {

enum class gapKind { kTop, kPrev, kNext, kLast };

// The gap a format asks for, and whether as text, rounded or decimal.
struct gapFormat {
  gapKind kind;
  int form;  // 0 text, 1 rounded, 2 decimal
};

std::optional<gapFormat> gapOf(SubFieldFormat f) {
  if (f < kGapTop || f > kGapLast + 2) return std::nullopt;
  const int n = static_cast<int>(f - kGapTop);
  return gapFormat{static_cast<gapKind>(n / 3), n % 3};
}

// The gap text of own against other time; for the first and the last the
// participant that is itself the other one reads "--", for the previous and
// the next one "--" stands where there is no other participant.
variant::Variant gapText(gapKind kind, gen::PartID self, gen::PartID other,
                         const variant::Variant& own, const variant::Variant& theirs,
                         const std::string& contestFormat) {
  const auto text = [&] {
    return variant::RString(times::FormatTime(own.toDecimal() - theirs.toDecimal(),
                                              gapTimeFormat(contestFormat, true)));
  };
  if (kind == gapKind::kTop || kind == gapKind::kLast) {
    if (own.IsEmpty() || theirs.IsEmpty()) return {};
    return self == other ? variant::RString("--") : text();
  }
  if (own.IsEmpty()) return {};
  if (other < 1) return variant::RString("--");
  return theirs.IsEmpty() ? variant::Variant() : text();
}

gen::PartIDList otherPIDs(rankings::calculator::Ranking& r, gapKind kind,
                          const gen::PartIDList& pids, gen::GetValueEnv* env) {
  switch (kind) {
    case gapKind::kTop:
      return r.GetTopPosPID(pids, env);
    case gapKind::kPrev:
      return r.GetPrevPosPID(pids, env);
    case gapKind::kNext:
      return r.GetNextPosPID(pids, env);
    default:
      return r.GetLastPosPID(pids, env);
  }
}

variant::RList otherValues(rankings::calculator::Ranking& r, gapKind kind,
                           const gen::PartIDList& pids, const fields::Field& f,
                           gen::GetValueEnv* env) {
  switch (kind) {
    case gapKind::kTop:
      return r.GetTopPosFieldValueMulti(pids, f, env);
    case gapKind::kPrev:
      return r.GetPrevPosFieldValueMulti(pids, f, env);
    case gapKind::kNext:
      return r.GetNextPosFieldValueMulti(pids, f, env);
    default:
      return r.GetLastPosFieldValueMulti(pids, f, env);
  }
}

// Formats 20 to 23 name the other place: first, previous, last, next.
gapKind forwardPlace(SubFieldFormat f) {
  switch (f) {
    case kTop:
      return gapKind::kTop;
    case kPrev:
      return gapKind::kPrev;
    case kLast:
      return gapKind::kLast;
    default:
      return gapKind::kNext;
  }
}

}  // namespace

engine::RankingPtr Field::rankingAt(const std::string& splitName, gen::GetValueEnv* env) const {
  engine::Rankings* rankings = splitfields_->Rankings();
  if (rankings == nullptr) return nullptr;
  if (SubField == kAutoRank) {
    if (env == nullptr) return nullptr;
    engine::FoundRanking f = rankings->GetCalculator(env->AutoRankID);
    return f.found ? f.ranking : nullptr;
  }
  return splitfields_->getAutoRank(splitName, SubField);
}

variant::RList Field::getValueMultiRank(const gen::PartIDList& pids, const std::string& name,
                                        int64_t prevNext, gen::GetValueEnv* env) const {
  fields::Fields* reg = splitfields_->Registry();
  const std::string modePart(rankModePart(SubField));
  const std::optional<gapFormat> gap = gapOf(SubFieldFormat);
  const auto gapField = [&](const std::string& splitName) -> fields::FieldPtr {
    if (reg == nullptr || !gap) return nullptr;
    return reg->GetField(splitName + modePart + (gap->form == 2 ? ".Decimal" : ".Rounded"),
                         nullptr);
  };
  const auto contestFormats = [&]() -> variant::StringList {
    fields::FieldPtr f = reg != nullptr ? reg->GetField("Contest.TimeFormat", nullptr) : nullptr;
    if (!f) return variant::NewStringList(pids.size());
    return f->GetValueMulti(pids, env).ToString();
  };

  // A. One split and one ranking for the whole list.
  if (prevNext == 0 && name != kLastSplit) {
    engine::RankingPtr r = rankingAt(name, env);
    if (!r) return variant::NewVariantList(pids.size());
    switch (SubFieldFormat) {
      case kRank:
        return r->GetRanks(pids, env);
      case kRankP:
        return r->GetRanksP(pids, env);
      case kRankTH:
        return r->GetRanksTH(pids, env);
      case kMax:
        return r->GetMaxRanks(pids, env);
      case kTop:
      case kPrev:
      case kLast:
      case kNext:
        if (!ForwardField) return variant::NewVariantList(pids.size());
        return otherValues(*r, forwardPlace(SubFieldFormat), pids, *ForwardField, env);
      default:
        break;
    }
    if (!gap) return variant::NewVariantList(pids.size());
    fields::FieldPtr g = gapField(name);
    if (!g) return variant::NewVariantList(pids.size());
    const variant::RList own = g->GetValueMulti(pids, env);
    const variant::RList theirs = otherValues(*r, gap->kind, pids, *g, env);
    if (gap->form == 0) {
      const variant::StringList formats = contestFormats();
      const gen::PartIDList others = otherPIDs(*r, gap->kind, pids, env);
      variant::StringList out = variant::NewStringList(pids.size());
      for (size_t i = 0; i < pids.size(); ++i) {
        const auto idx = static_cast<int64_t>(i);
        const variant::Variant v =
            gapText(gap->kind, pids[i], i < others.size() ? others[i] : 0, own.Item(idx),
                    theirs.Item(idx), i < formats.size() ? formats[i] : std::string());
        if (!v.IsEmpty()) out[i] = v.toString();
      }
      return out;
    }
    variant::VariantList out = variant::NewVariantList(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) {
      const auto idx = static_cast<int64_t>(i);
      const variant::Variant a = own.Item(idx);
      const variant::Variant b = theirs.Item(idx);
      if (!a.IsEmpty() && !b.IsEmpty()) out[i] = variant::RDecimal(a.toDecimal() - b.toDecimal());
    }
    return out;
  }

  // B. Participant by participant: the split differs from one to the next.
  const variant::StringList names =
      splitfields_->Splits->GetValueMultiName(pids, name, prevNext, env).ToString();
  variant::VariantList out = variant::NewVariantList(pids.size());
  std::string last;
  engine::RankingPtr r;
  fields::FieldPtr g;
  std::optional<variant::StringList> formats;
  for (size_t i = 0; i < pids.size(); ++i) {
    const std::string& splitName = i < names.size() ? names[i] : std::string();
    if (splitName.empty()) continue;
    if (splitName != last) {
      last = splitName;
      r = rankingAt(splitName, env);
      g = nullptr;
    }
    if (!r) continue;
    const gen::PartID pid = pids[i];
    const gen::PartIDList one{pid};
    switch (SubFieldFormat) {
      case kRank:
        out[i] = variant::RInt(r->GetRank(pid, env));
        continue;
      case kRankP:
        out[i] = variant::RString(r->GetRankP(pid, env));
        continue;
      case kRankTH:
        out[i] = variant::RString(r->GetRankTH(pid, env));
        continue;
      case kMax:
        out[i] = variant::RInt(r->GetMaxRank(pid, env));
        continue;
      case kTop:
        if (ForwardField) out[i] = r->GetTopPosFieldValue(pid, *ForwardField, env);
        continue;
      case kPrev:
        if (ForwardField) out[i] = r->GetPrevPosFieldValue(pid, *ForwardField, env);
        continue;
      case kLast:
        if (ForwardField) out[i] = r->GetLastPosFieldValue(pid, *ForwardField, env);
        continue;
      case kNext:
        if (ForwardField) out[i] = r->GetNextPosFieldValue(pid, *ForwardField, env);
        continue;
      default:
        break;
    }
    if (!gap) continue;
    if (!g) g = gapField(splitName);
    if (!g) continue;
    const variant::Variant own = g->GetValueMulti(one, env).Item(0);
    const variant::Variant theirs = otherValues(*r, gap->kind, one, *g, env).Item(0);
    if (gap->form == 0) {
      if (!formats) formats = contestFormats();
      const gen::PartIDList other = otherPIDs(*r, gap->kind, one, env);
      out[i] = gapText(gap->kind, pid, other.empty() ? 0 : other[0], own, theirs,
                       i < formats->size() ? (*formats)[i] : std::string());
    } else if (!own.IsEmpty() && !theirs.IsEmpty()) {
      out[i] = variant::RDecimal(own.toDecimal() - theirs.toDecimal());
    }
  }
  return out;
}

}  // namespace omnix::splitfields
