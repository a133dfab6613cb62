#include "omnixserver/pkg/events/command/history.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "lib/helpers/unicode.h"
#include "model/variant/convert.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/customfields/customfield/customfield.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::command {

namespace {

constexpr std::string_view kDecimalTime = "DecimalTime";

errors::Error unknownParticipant(int64_t id) {
  return errors::New("unknown participant ID " + std::to_string(id));
}

// A whole decimal number with optional sign, nothing else.
bool wholeNumber(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  std::string t(s);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || end != t.c_str() + t.size() ||
      !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '+')) {
    return false;
  }
  out = v;
  return true;
}

}  // namespace

HistoryTableFilter History::ConvertFilter(const model::HistoryFilter* f) {
  HistoryTableFilter out;
  if (f == nullptr) return out;
  history::Filter& tf = out.filter;
  tf.ID = f->ID;
  tf.OldValue = f->OldValue;
  tf.NewValue = f->NewValue;
  tf.Application = f->Application;
  tf.User = f->User;

  const model::HistoryParticipantFilter& p = f->Participant;
  if (!p.ID.empty() || !p.Contest.empty() || !p.Expression.empty()) {
    gen::PartIDList all = e_.PartIDs()->AllPIDs();
    gen::PartIDList list;
    if (!p.ID.empty()) {
      for (int64_t id : p.ID) {
        auto [pid, ok] = e_.Participants->PIDByID(id);
        if (!ok) {
          out.err = unknownParticipant(id);
          return out;
        }
        list.push_back(pid);
      }
    } else {
      list = all;
    }
    auto keep = [&](const std::string& formula) {
      fields::FieldPtr fld = e_.Fields->GetField(formula, nullptr);
      if (!fld) {
        list.clear();
        return;
      }
      std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
      list = fld->Filter(list, env.get());
    };
    if (!p.Expression.empty()) keep(p.Expression);
    for (int64_t c : p.Contest) {
      if (c != 0) keep("[Contest]=" + std::to_string(c));
    }
    if (list.empty()) {
      out.noResults = true;
      return out;
    }
    if (list.size() < all.size()) {
      auto [parts, err] = e_.Participants->ParticipantsByPIDs(list);
      if (err) {
        out.err = err;
        return out;
      }
      for (const auto& part : parts) {
        if (part) tf.PID.push_back(part->ID());
      }
    }
  }

  for (const std::string& name : f->Field) {
    if (name.empty()) continue;
    if (name.size() <= kHistoryMaxFieldNameLen) {
      auto [no, ok] = participant::FieldNumber(helpers::ToUpper(name));
      if (ok) {
        tf.Field.push_back(no);
        continue;
      }
    }
    if (auto [cf, err] = e_.CustomFields->GetByName(name); !err && cf) {
      tf.Field.push_back(cf->ID);
      continue;
    }
    int64_t n = 0;
    if (name.starts_with(kDecimalTime) && wholeNumber(name.substr(kDecimalTime.size()), n)) {
      tf.Field.push_back(-n);
      continue;
    }
    out.err = errors::New("unknown field " + name, errors::ErrNo{-400});
    return out;
  }

  date::Location tz = e_.Settings->TimeZone();
  if (!f->From.IsZero()) tf.From = f->From.WithTimezone(tz);
  if (!f->To.IsZero()) {
    datetime::DateTime to = f->To.WithTimezone(tz);
    tf.To = datetime::DateTime(to.Truncate(std::chrono::seconds(1)), true)
                .Add(std::chrono::milliseconds(999));
  }
  if (!tf.From.IsZero() && !tf.To.IsZero() && tf.From.After(tf.To)) out.noResults = true;
  return out;
}

errors::Result<std::vector<model::HistoryEntry>> History::Get(const model::HistoryFilter* f,
                                                              int64_t limit, int64_t offset,
                                                              std::string_view orderBy) {
  std::vector<model::HistoryEntry> out;
  // Refused before anything else, so that a filter that selects nothing
  // does not hide a wrong order from the client.
  if (!orderBy.empty() && !history::validOrderBy(orderBy)) {
    return {std::move(out), errors::New("invalid order by", errors::ErrNo{-400})};
  }
  HistoryTableFilter tf = ConvertFilter(f);
  if (tf.err) return {std::move(out), tf.err};
  if (tf.noResults) return {std::move(out), nullptr};
  auto [rows, err] = e_.History()->Get(&tf.filter, limit, offset, orderBy.empty() ? "ID" : orderBy);
  if (err) return {std::move(out), err};

  date::Location tz = e_.Settings->TimeZone();
  settings::Settings* st = e_.Settings->SettingsTable().get();
  out.reserve(rows.size());
  for (const auto& row : rows) {
    model::HistoryEntry h;
    const int64_t fno = row->Field;
    if (fno >= kHistoryFirstCustomField) {
      if (auto [cf, cerr] = e_.CustomFields->GetByID(fno); !cerr && cf) {
        h.FieldName = cf->Name;
        h.OldValue = customfield::ParseValue(cf->FieldType, variant::RString(row->OldValue), st);
        h.NewValue = customfield::ParseValue(cf->FieldType, variant::RString(row->NewValue), st);
      } else {
        h.OldValue = variant::RString(row->OldValue);
        h.NewValue = variant::RString(row->NewValue);
      }
    } else if (fno < 0) {
      h.FieldName = std::string(kDecimalTime) + std::to_string(-fno);
      for (auto [text, dst] :
           {std::pair{&row->OldValue, &h.OldValue}, std::pair{&row->NewValue, &h.NewValue}}) {
        if (auto [d, derr] = decimal::Decimal::FromString(*text); !derr) {
          *dst = variant::RDecimal(d);
        }
      }
    } else if (fno == kHistoryFieldBooleans) {
      const int64_t d = variant::TextToInt(row->NewValue) - variant::TextToInt(row->OldValue);
      const uint64_t mag =
          d < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
      bool skip = false;
      for (int k = 0; k < 30; ++k) {
        if (mag != (uint64_t{1} << k)) continue;
        if (k == kHistoryBitEntryFeePaid) {
          h.FieldName = "EntryFeePaid";
        } else if (k <= kHistoryMaxAYNBit) {
          h.FieldName = "AYN" + std::to_string(k);
        } else {
          skip = true;
        }
        break;
      }
      if (skip) continue;
      h.OldValue = variant::RBool(d < 0);
      h.NewValue = variant::RBool(d >= 0);
    } else {
      h.FieldName = participant::FieldName(fno);
      h.OldValue = participant::ParseValue(fno, variant::RString(row->OldValue));
      h.NewValue = participant::ParseValue(fno, variant::RString(row->NewValue));
    }
    if (auto [pid, ok] = e_.Participants->PIDByID(row->PID); ok) {
      auto [bib, berr] = e_.Participants->BibByPID(pid);
      if (berr) return {std::move(out), berr};
      h.Bib = bib;
    }
    h.ID = row->ID;
    h.PartID = row->PID;
    h.DateTime = row->Timestamp.In(tz);
    h.User = row->User;
    h.Application = row->Application;
    out.push_back(std::move(h));
  }
  return {std::move(out), nullptr};
}

errors::Result<int64_t> History::Count(const model::HistoryFilter* f) {
  HistoryTableFilter tf = ConvertFilter(f);
  if (tf.err) return {0, tf.err};
  if (tf.noResults) return {0, nullptr};
  return e_.History()->Count(&tf.filter);
}

errors::Error History::Delete(const model::HistoryFilter* f, const job::OmnixJob& jb) {
  HistoryTableFilter tf = ConvertFilter(f);
  if (tf.err) return tf.err;
  if (tf.noResults) return nullptr;
  return sync_.WriteJob(false, jb,
                        [&]() -> errors::Error { return e_.History()->Delete(&tf.filter); });
}

errors::Error History::Revert(const std::vector<int64_t>& ids, const job::OmnixJob& jb) {
  model::HistoryFilter f;
  f.ID = ids;
  auto [entries, err] = Get(&f, 0, 0, "ID DESC");
  if (err) return err;
  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    for (const model::HistoryEntry& h : entries) {
      auto [pid, ok] = e_.Participants->PIDByID(h.PartID);
      if (!ok) return unknownParticipant(h.PartID);
      if (h.FieldName.empty()) continue;  // a field that no longer exists
      if (auto [no, isPart] = participant::FieldNumber(h.FieldName); isPart) {
        participants::FieldChanges changes{{no, h.OldValue}};
        if (errors::Error uerr =
                e_.Participants->UpdateParticipant(pid, changes, false, false, jb)) {
          return uerr;
        }
        continue;
      }
      if (auto [cf, cerr] = e_.CustomFields->GetByName(h.FieldName); !cerr && cf) {
        if (auto [ch, serr] = e_.CustomFields->SaveValue(pid, cf->ID, h.OldValue, false, &jb);
            serr) {
          return serr;
        }
        continue;
      }
      int64_t n = 0;
      if (h.FieldName.starts_with(kDecimalTime) &&
          wholeNumber(std::string_view(h.FieldName).substr(kDecimalTime.size()), n)) {
        auto [ch, terr] =
            e_.Results->SetTimeFieldValue(pid, n, variant::ToDecimal(h.OldValue), false,
                                          jb.UserNameForHistory, jb.ConnectionName);
        if (terr) return terr;
        continue;
      }
      // The flags of the booleans field have no writer of their own here;
      // telling the client beats reporting a revert that did not happen.
      return errors::New("field " + h.FieldName + " cannot be reverted", errors::ErrNo{-400});
    }
    return nullptr;
  });
}

}  // namespace omnix::command
