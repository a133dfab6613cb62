#include "omnixserver/pkg/events/command/times.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/general.h"
#include "lib/json/codec.h"
#include "lib/log/log.h"
#include "model/date/time.h"
#include "omnixserver/pkg/events/command/group_times.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::command {

namespace {

using Clock = std::chrono::steady_clock;

// The bib-to-bib modes of the chip file.
constexpr int64_t kBibToBibNever = 0;
constexpr int64_t kBibToBibKnown = 1;
constexpr int64_t kBibToBibAlways = 2;

// The create modes of kTimingDontCreateNotExisting.
constexpr int64_t kCreateNever = 1;
constexpr int64_t kCreateOnlyWithBib = 2;

// The finish time limit modes.
constexpr int64_t kFinishLimitOnlyWhenOneExists = 2;

// Timing point types that look for double detections.
bool checksDoubleDetection(int64_t type) { return type == 0 || type == 1; }

// The integer value of a setting; 0 when unset.
errors::Result<int64_t> intSetting(engine::Engine& e, std::string_view name) {
  auto [v, err] = e.Settings->GetValue(name);
  if (err) return {0, err};
  return {variant::ToInt(v), nullptr};
}

}  // namespace

std::string FormatSpan(std::chrono::nanoseconds d) {
  const double ns = static_cast<double>(d.count());
  if (ns < 1e3) return helpers::Sprintf("%dns", d.count());
  if (ns < 1e6) return helpers::Sprintf("%.3fµs", ns / 1e3);
  if (ns < 1e9) return helpers::Sprintf("%.3fms", ns / 1e6);
  return helpers::Sprintf("%.3fs", ns / 1e9);
}

TransponderFound Times::findTransponderInFields(std::string_view transponder) {
  const variant::Variant code = variant::RString(std::string(transponder));
  auto lookIn = [&](std::string_view fieldName) -> TransponderFound {
    fields::FieldPtr f = e_.Fields->GetField(fieldName, nullptr);
    if (!f) return {};
    std::shared_ptr<engine::Index> idx = e_.Indexes->GetIndex(f);
    if (!idx) return {};
    engine::Index::Found hit = idx->FindFirst(code);
    if (!hit.ok) return {};
    return {hit.pid, true, nullptr};
  };
  for (std::string_view name : {"Transponder1", "Transponder2"}) {
    if (TransponderFound t = lookIn(name); t.found) return t;
  }
  auto [extra, err] = e_.CustomFields->GetByType(kCustomFieldTypeTransponder);
  if (err) return {0, false, err};
  for (const auto& cf : extra) {
    if (!cf) continue;
    if (TransponderFound t = lookIn(cf->Name); t.found) return t;
  }
  return {};
}

TimesAddResult Times::Add(const std::vector<std::string>& returnFields, int64_t contestFilter,
                          bool ignoreBibToBib, const std::vector<model::PassingToProcess>& passings,
                          const job::OmnixJob& jb) {
  TimesAddResult out;
  if (passings.empty()) return out;

  const Clock::time_point start = Clock::now();
  struct logLine {
    const Clock::time_point start;
    const size_t n;
    engine::Engine& e;
    ~logLine() {
      log::Info().Msg(
          helpers::Sprintf("Added %d time(s) in %s", n, FormatSpan(Clock::now() - start)),
          *e.LogAugmentor);
    }
  } logAtEnd{start, passings.size(), e_};

  // ---- Preparation, outside the job lock ----
  auto [createMode, err1] = intSetting(e_, kTimingDontCreateNotExisting);
  if (err1) return {std::nullopt, err1};
  auto [finishLimitMode, err2] = intSetting(e_, engine::kTimingIgnoreAfterFinishLimit2);
  if (err2) return {std::nullopt, err2};
  auto [maxCreated, err3] = intSetting(e_, kTimingMaxCreatedPerRequest);
  if (err3) return {std::nullopt, err3};
  if (maxCreated <= 0) maxCreated = kDefaultMaxCreatedPerRequest;
  const int64_t bibToBib = ignoreBibToBib ? kBibToBibNever : e_.Chipfile->BibToBibAssign();

  std::vector<model::RawData> records(passings.size());
  for (size_t i = 0; i < passings.size(); ++i) {
    const model::PassingToProcess& p = passings[i];
    model::RawData& rd = records[i];
    rd.TimingPoint = p.TimingPoint;
    rd.Result = p.ResultID;
    rd.Time = p.Time;
    rd.Invalid = false;
    rd.Passing = p.Passing;
    engine::TimingPointRules::Match m = e_.TimingPointRules->GetFirstMatchingRules(rd);
    if (m.err) return {std::nullopt, m.err};
    if (m.found && m.rule) rd.TimingPoint = m.rule->TimingPoint;
  }

  std::vector<model::TimesAddResponseItem> items(passings.size());
  gen::PartIDList pids;
  pids.assign(passings.size(), 0);
  bool allHaveParticipant = true;

  // ---- The write job ----
  errors::Error jobErr = sync_.WriteJob(false, jb, [&]() -> errors::Error {
    std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
    fields::FieldPtr contestField = e_.Fields->GetField("Contest", nullptr);
    int64_t created = 0;
    std::string lastTPName;
    std::shared_ptr<const model::TimingPoint> tp;
    bool tpLooked = false;

    for (size_t i = 0; i < passings.size(); ++i) {
      const model::PassingToProcess& p = passings[i];
      model::RawData& rd = records[i];
      model::TimesAddResponseItem& answer = items[i];
      bool answered = false;  // written in the start-transponder or marker step
      bool store = true;      // still to be stored as a time
      int64_t status = kStatusStored;
      int64_t resultID = p.ResultID;
      int64_t bib = p.Bib;
      const bool marker = rd.Passing.IsMarker;
      gen::PartID pid = 0;

      // 1. Bib to transponder.
      if (!marker && bib > 0 && bibToBib != kBibToBibNever) {
        const std::string bibText = std::to_string(bib);
        bool use = bibToBib == kBibToBibAlways;
        if (bibToBib == kBibToBibKnown) {
          chipfile::Lookup l = e_.Chipfile->GetIdentification(bibText);
          if (l.err) return l.err;
          if (l.found) {
            use = true;
          } else {
            TransponderFound t = findTransponderInFields(bibText);
            if (t.err) return t.err;
            use = t.found;
          }
        }
        if (use) {
          rd.Passing.Vodiruvizad = bibText;
          bib = 0;
        }
      }
      // 2. Transponder to bib.
      if (bib < 1 && !rd.Passing.Vodiruvizad.empty()) {
        chipfile::Lookup l = e_.Chipfile->GetIdentification(rd.Passing.Vodiruvizad);
        if (l.err) return l.err;
        if (l.found) {
          if (e_.Chipfile->SearchTransponder()) {
            rd.Passing.Vodiruvizad = l.value;
          } else {
            char* end = nullptr;
            errno = 0;
            long long v = std::strtoll(l.value.c_str(), &end, 10);
            if (!l.value.empty() && end != nullptr && *end == '\0' && errno == 0) bib = v;
          }
        }
        if (bib < 1 && !rd.Passing.Vodiruvizad.empty()) {
          TransponderFound t = findTransponderInFields(rd.Passing.Vodiruvizad);
          if (t.err) return t.err;
          if (t.found) {
            auto [b, berr] = e_.Participants->BibByPID(t.pid);
            if (berr) return berr;
            bib = b;
          }
        }
      }
      // 3. The timing point, reused while the name stays the same.
      if (!tpLooked || rd.TimingPoint != lastTPName) {
        auto [item, terr] = e_.TimingPoints->GetByName(rd.TimingPoint);
        tp = terr ? nullptr : item;
        lastTPName = rd.TimingPoint;
        tpLooked = true;
      }
      // 4. Start transponder.
      if (bib > 0) {
        auto [started, cerr] = e_.Contests->GetByStartTransponder(bib);
        if (cerr) return cerr;
        for (const auto& c : started) {
          model::Contest m = c->Model();
          const decimal::Decimal old = m.TimeDifference;
          m.TimeDifference = p.Time;
          if (auto [id, ierr] = e_.Contests->InsertChange(m.ID, m); ierr) return ierr;
          if (errors::Error herr = AddToStartTimesHistory(
                  *e_.Settings, std::to_string(m.ID) + ": " + m.Name, "", old, p.Time))
            return herr;
        }
        if (!started.empty()) {
          e_.ModJobIDs->IncModJobID(true);
          answer = model::TimesAddResponseItem{};
          answer.Status = kStatusStartOrMarker;
          status = kStatusStartOrMarker;
          answered = true;
          store = false;
        }
      }
      // 5. Participant by bib.
      if (bib > 0) {
        auto [found, ok] = e_.Participants->PIDByBib(bib);
        if (ok) pid = found;
      }
      // 6. Missing participant.
      if (pid == 0 && store) {
        status = kStatusNoParticipant;
        store = false;
        bool create = true;
        int64_t contest = 0;
        if (marker) {
          answer.Status = kStatusStartOrMarker;
          answer.Time = p.Time;
          answer.ResultID = p.ResultID;
          status = kStatusStartOrMarker;
          answered = true;
          create = false;
        } else if (createMode == kCreateNever) {
          create = false;
        } else if (bib > 0) {
          bibranges::ContestByBib cb = e_.BibRanges->GetContestByBib(bib);
          if (cb.err) return cb.err;
          contest = cb.contest;
        } else if (rd.Passing.Vodiruvizad.empty() || createMode == kCreateOnlyWithBib) {
          create = false;
        } else if (bib == 0) {
          bib = std::max(e_.PartIDs()->BibIndex->MaxExisting(), kFirstCreatedBib) + 1;
        }
        if (create && created >= maxCreated) create = false;
        if (create) {
          auto [newPID, aerr] = e_.Participants->Add(bib, contest, jb.UserNameForHistory);
          if (newPID > 0) {
            ++created;
            if (aerr)
              log::Error().Err(aerr, "error adding participant in TimesAdd", *e_.LogAugmentor);
            participants::FieldChanges ch;
            ch[participant::FldTransponder1] = variant::RString(rd.Passing.Vodiruvizad);
            ch[participant::FldLastName] = variant::RString(std::to_string(bib));
            ch[participant::FldFirstName] = variant::RString("N.N.");
            ch[participant::FldSex] = variant::RString("");
            if (errors::Error uerr =
                    e_.Participants->UpdateParticipant(newPID, ch, true, false, jb))
              log::Error().Err(uerr, "error updating participant in TimesAdd", *e_.LogAugmentor);
            pid = newPID;
            status = kStatusCreated;
            store = true;
          }
        }
      }
      // 7.
      if (pid <= 0) allHaveParticipant = false;

      // 8. Checks for storing the time.
      if (store && tp && tp->Type == engine::kTypeRawData) {
        status = kStatusRawDataPoint;
        store = false;
      }
      if (store && resultID == 0 && !tp) {
        status = kStatusIgnored;
        store = false;
      }
      if (store && tp && tp->IgnoreBefore > decimal::Decimal() && p.Time < tp->IgnoreBefore) {
        status = kStatusIgnored;
        store = false;
      }
      if (store && tp && tp->IgnoreAfter > decimal::Decimal() && p.Time > tp->IgnoreAfter) {
        status = kStatusIgnored;
        store = false;
      }
      if (store && contestFilter != 0 && pid > 0 && contestField) {
        const int64_t c = variant::ToInt(contestField->GetValue(pid, env.get()));
        if (c != 0 && c != contestFilter) {
          status = kStatusIgnored;
          store = false;
        }
      }
      // 9. Time relative to T0.
      decimal::Decimal relative = p.Time;
      if (pid > 0) {
        if (auto t0 = e_.Results->GetTime(pid, 0, false, env.get()))
          relative = p.Time - t0->DecimalTime;
      }
      // 10. The stored time; pre-start times.
      decimal::Decimal stored = p.Time;
      if (store) {
        if (e_.TimingPoints->SubtractT0(rd.TimingPoint)) stored = relative;
        if (e_.TimingPoints->IgnorePreStart(rd.TimingPoint) && relative < decimal::Decimal()) {
          status = kStatusBeforeStart;
          store = false;
        }
      }
      // 11. Finish time limit.
      if (store && finishLimitMode > 0) {
        decimal::Decimal limit;
        if (auto ftl = e_.Results->GetTime(pid, -2, false, env.get())) limit = ftl->DecimalTime;
        if (limit > decimal::Decimal() && p.Time > limit &&
            (finishLimitMode != kFinishLimitOnlyWhenOneExists ||
             e_.Results->CheckIfTimeAfterFinishTimeLimitExists(pid, limit, rd.TimingPoint))) {
          status = kStatusAfterFinishLimit;
          store = false;
        }
      }
      // 12. Ignore if time in.
      if (store && tp && tp->IgnoreIfTimeIn > 0 &&
          e_.Results->GetTime(pid, tp->IgnoreIfTimeIn, false, env.get())) {
        status = kStatusIgnored;
        store = false;
      }
      // 13. Double detection.
      if (store && resultID == 0 && tp && checksDoubleDetection(tp->Type)) {
        const int64_t dd = e_.Results->CheckForDoubleDetection(
            pid, stored, decimal::Decimal::FromInt(tp->DDT), rd.TimingPoint);
        if (dd < 0) {
          status = kStatusDoubleDetection;
          store = false;
        } else if (dd > 0) {
          resultID = dd;
          status = kStatusReplacedLater;
        }
      }
      // 14. Result choice.
      if (store && resultID == 0) {
        int64_t first = 0;
        if (pid > 0 && contestField) {
          const int64_t c = variant::ToInt(contestField->GetValue(pid, env.get()));
          if (c != 0) {
            if (auto [contest, cerr] = e_.Contests->GetByID(c); !cerr && contest) {
              const int64_t min = contest->MinResultID();
              if (min >= 1 && !e_.Results->GetByID(min).err) first = min;
            }
          }
        }
        const int64_t got =
            e_.Results->ReturnEmptyResultID(pid, first, rd.TimingPoint, tp ? tp->Type : 0, stored);
        if (got == 0) {
          status = kStatusIgnored;
          store = false;
        } else if (got < 0) {
          e_.ModJobIDs->IncModJobID(true);
          status = kStatusNewResult;
          resultID = -got;
        } else {
          resultID = got;
        }
      }
      // 15. Storing.
      if (store) {
        if (e_.RawData->IsIgnoredOrderID(rd.Passing.OrderID)) {
          status = kStatusIgnored;
          resultID = 0;
          store = false;
        } else if (errors::Error serr =
                       e_.Results->InsertChangeTime(pid, resultID, stored, p.InfoText, false,
                                                    jb.UserNameForHistory, jb.ConnectionName)) {
          return serr;
        }
      }
      // 16. The record's participant.
      if (pid > 0) {
        auto [id, ierr] = e_.Participants->IDByPID(pid);
        if (ierr) return ierr;
        rd.PID = id;
      } else if (marker) {
        rd.PID = -1;
        pid = -1;
      } else {
        rd.PID = 0;
      }
      pids[i] = pid;
      // 17. The raw-data record.
      rd.Result = status <= kStatusNewResult ? resultID : -status;
      if (errors::Error rerr = e_.RawData->Add(rd)) return rerr;
      // 18. The answer.
      if (!answered) {
        answer.Status = status;
        answer.Time = relative;
        answer.ResultID = resultID;
        answer.ResultName.clear();
        if (resultID > 0) {
          if (auto [r, nerr] = e_.Results->GetByID(resultID); !nerr && r)
            answer.ResultName = r->Name;
        }
        answer.RawDataID = rd.ID;
        answer.TimingPoint = rd.TimingPoint;
      }
    }
    return nullptr;
  });

  // ---- Return fields, after the lock ----
  for (size_t j = 0; j < pids.size(); ++j) {
    if (pids[j] <= 0) allHaveParticipant = false;
  }
  if (!returnFields.empty()) {
    for (auto& it : items) it.Fields.clear();
    std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
    for (const std::string& name : returnFields) {
      fields::FieldPtr f = e_.Fields->GetField(name, nullptr);
      if (!f) continue;
      if (allHaveParticipant) {
        variant::RList values = f->GetValueMulti(pids, env.get());
        for (size_t j = 0; j < items.size() && static_cast<int64_t>(j) < values.Len(); ++j)
          items[j].Fields[name] = values.Item(static_cast<int64_t>(j));
      } else {
        for (size_t j = 0; j < items.size(); ++j) {
          if (pids[j] > 0) items[j].Fields[name] = f->GetValue(pids[j], env.get());
        }
      }
    }
  }
  out.items = std::move(items);
  out.err = jobErr;
  return out;
}

namespace {

// The participants a formula (with the contest joined) selects; all when
// both are empty.
gen::PartIDList selectParticipants(engine::Engine& e, int64_t contest, const std::string& filter) {
  std::string f = filter;
  if (contest != 0) {
    f = f.empty() ? "[Contest]=" + std::to_string(contest)
                  : "(" + f + ") AND [Contest]=" + std::to_string(contest);
  }
  gen::PartIDList all = e.PartIDs()->AllPIDs();
  if (f.empty()) return all;
  fields::FieldPtr field = e.Fields->GetField(f, nullptr);
  if (!field) return {};
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  return field->Filter(all, env.get());
}

// A CSV value: in double quotes, with inner double quotes doubled.
std::string csvQuoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

errors::Error Times::Delete(gen::PartID pid, int64_t contest, int64_t resultID,
                            const std::string& filter, const std::string& filterInfo,
                            const job::OmnixJob& jb) {
  auto deleteFor = [&](gen::PartID p) -> errors::Error {
    if (resultID != 0) {
      return e_.Results->DeleteTime(p, resultID, filterInfo, jb.UserNameForHistory,
                                    jb.ConnectionName);
    }
    return e_.Results->DeleteParticipantsTimes(p, filterInfo);
  };
  if (pid > 0) {
    if (!filter.empty()) {
      fields::FieldPtr f = e_.Fields->GetField(filter, nullptr);
      std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
      if (!f || !variant::ToBool(f->GetValue(pid, env.get()))) return nullptr;
    }
    return sync_.WriteJob(false, jb, [&] { return deleteFor(pid); });
  }
  if (!filter.empty()) {
    log::Info().Msg(helpers::Sprintf("Deleting all times for contest %d, result %d, filter: %s",
                                     contest, resultID, filter),
                    *e_.LogAugmentor);
    gen::PartIDList pids = selectParticipants(e_, contest, filter);
    return sync_.WriteJob(false, jb, [&]() -> errors::Error {
      for (gen::PartID p : pids) {
        if (errors::Error err = deleteFor(p)) return err;
      }
      return nullptr;
    });
  }
  return sync_.WriteJob(false, jb,
                        [&] { return e_.Results->DeleteTimes(resultID, contest, filterInfo); });
}

errors::Error Times::Swap2(gen::PartID a, gen::PartID b, const job::OmnixJob& jb) {
  return sync_.WriteJob(
      false, jb, [&] { return e_.Results->Swap(a, b, jb.UserNameForHistory, jb.ConnectionName); });
}

errors::Error Times::Copy(gen::PartID from, gen::PartID to, bool overwrite,
                          const job::OmnixJob& jb) {
  return sync_.WriteJob(false, jb, [&] {
    return e_.Results->CopyTimes(from, to, overwrite, jb.UserNameForHistory, jb.ConnectionName);
  });
}

errors::Result<int64_t> Times::Count(gen::PartID pid, int64_t contest, int64_t resultID,
                                     const std::string& filter) {
  gen::PartIDList pids;
  if (pid > 0) {
    pids.push_back(pid);
  } else {
    pids = selectParticipants(e_, contest, filter);
  }
  if (pids.empty()) return {0, nullptr};
  return e_.Results->Count(pids, resultID);
}

errors::Result<std::string> Times::Get(gen::PartID pid, int64_t resultID, bool csv) {
  std::vector<int64_t> ids;
  if (resultID != 0) {
    ids.push_back(resultID);
  } else {
    auto [all, err] = e_.Results->GetIDs(false);
    if (err) return {"", err};
    ids = std::move(all);
  }
  gen::PartIDList pids;
  if (pid > 0) {
    pids.push_back(pid);
  } else {
    pids = e_.PartIDs()->AllPIDs();
  }
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  std::vector<model::Time> list;
  for (int64_t id : ids) {
    for (gen::PartID p : pids) {
      std::optional<times::Time> t = e_.Results->GetTime(p, id, true, env.get());
      if (!t) continue;
      auto [recordID, err] = e_.Participants->IDByPID(p);
      if (err) return {"", err};
      list.push_back({recordID, id, t->DecimalTime, t->TimeText, t->InfoText});
    }
  }
  if (!csv) return json::Marshal(list);
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    const model::Time& t = list[i];
    if (i > 0) out += "\r\n";
    out += csvQuoted(std::to_string(t.PID)) + "," + csvQuoted(std::to_string(t.Result)) + "," +
           csvQuoted(t.DecimalTime.ToString()) + "," + csvQuoted(t.TimeText) + "," +
           csvQuoted(t.InfoText);
  }
  return {std::move(out), nullptr};
}

namespace {

// "cannot insert time, result is formula result" for a formula result; the
// table's error for an unknown one.
errors::Error manualResult(engine::Engine& e, int64_t resultID) {
  auto [r, err] = e.Results->GetByID(resultID);
  if (err) return err;
  if (r && !r->Formula.empty()) {
    return errors::New("cannot insert time, result is formula result", errors::ErrNo{-400});
  }
  return nullptr;
}

// The one generator of random start times; draws are rare, so a lock is
// cheap enough.
uint64_t drawBelow(uint64_t n) {
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mu);
  return std::uniform_int_distribution<uint64_t>(0, n - 1)(gen);
}

}  // namespace

errors::Error Times::SingleStart(int64_t resultID, int64_t contest, decimal::Decimal firstTime,
                                 decimal::Decimal interval, const std::string& sort,
                                 const std::string& filter, bool noHistory,
                                 const job::OmnixJob& jb) {
  if (errors::Error err = manualResult(e_, resultID)) return err;
  std::string f = filter;
  if (contest != 0) {
    f = f.empty() ? "[Contest]=" + std::to_string(contest)
                  : "(" + f + ") AND [Contest]=" + std::to_string(contest);
  }
  std::vector<fields::FieldPtr> sortFields;
  std::vector<fields::SortMode> modes;
  for (std::string text : helpers::SplitFieldList(sort)) {
    fields::SortMode mode = fields::kSortAscending;
    if (text.size() >= 5) {
      std::string tail = text.substr(text.size() - 5);
      for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (tail == " DESC") {
        mode = fields::kSortDescending;
        text.resize(text.size() - 5);
      }
    }
    sortFields.push_back(e_.Fields->GetField(text, nullptr));
    modes.push_back(mode);
  }
  fields::FieldPtr filterField = f.empty() ? nullptr : e_.Fields->GetField(f, nullptr);
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  gen::PartIDList order;
  if (f.empty() || filterField) {
    order =
        e_.Fields->GetQuery(filterField, sortFields, modes, nullptr, 0, 0, env.get()).ResultArray();
  }
  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    decimal::Decimal t = firstTime;
    for (gen::PartID pid : order) {
      if (errors::Error err = e_.Results->InsertChangeTime(
              pid, resultID, t, "", noHistory, jb.UserNameForHistory, jb.ConnectionName)) {
        return err;
      }
      t += interval;
    }
    return nullptr;
  });
}

errors::Error Times::RandomTimes(int64_t resultID, int64_t contest, decimal::Decimal minTime,
                                 decimal::Decimal maxTime, int64_t offsetResult,
                                 const std::string& filter, bool noHistory,
                                 const job::OmnixJob& jb) {
  if (errors::Error err = manualResult(e_, resultID)) return err;
  gen::PartIDList pids = selectParticipants(e_, contest, filter);
  std::vector<std::optional<times::Time>> offsets;
  if (offsetResult >= 0) {
    calculator::FoundResult found = e_.Results->GetCalculator(offsetResult);
    if (found.found && found.calc) {
      std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
      offsets = found.calc->GetItems(pids, false, env.get());
    }
  }
  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    // Without a range there is nothing to draw from; refusing keeps a
    // mistyped range from writing anything.
    if (maxTime < minTime) {
      return errors::New("maximum time below minimum time", errors::ErrNo{-400});
    }
    const uint64_t span = static_cast<uint64_t>(maxTime.raw) - static_cast<uint64_t>(minTime.raw);
    for (size_t i = 0; i < pids.size(); ++i) {
      decimal::Decimal t = minTime;
      if (span > 0) t += decimal::Decimal(static_cast<int64_t>(drawBelow(span)));
      if (i < offsets.size() && offsets[i]) t += offsets[i]->DecimalTime;
      if (errors::Error err = e_.Results->InsertChangeTime(
              pids[i], resultID, t, "", noHistory, jb.UserNameForHistory, jb.ConnectionName)) {
        return err;
      }
    }
    return nullptr;
  });
}

errors::Error Times::Interpolate(int64_t destID, int64_t helperID, int64_t contest,
                                 int64_t numberOfHelpers, const job::OmnixJob& jb) {
  if (errors::Error err = e_.Results->GetByID(destID).err) return err;
  if (errors::Error err = e_.Results->GetByID(helperID).err) return err;
  if (numberOfHelpers <= 0) numberOfHelpers = 5;
  const std::string helper = std::to_string(helperID);
  const std::string dest = std::to_string(destID);
  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
    fields::FieldPtr hasHelper = e_.Fields->GetField("[TimeSet" + helper + "]", nullptr);
    fields::FieldPtr helperTime = e_.Fields->GetField("DecimalTime" + helper, nullptr);
    fields::FieldPtr destTime = e_.Fields->GetField("DecimalTime" + dest, nullptr);
    if (!hasHelper || !helperTime || !destTime) return nullptr;
    gen::PartIDList order =
        e_.Fields
            ->GetQuery(hasHelper, {helperTime}, {fields::kSortAscending}, nullptr, 0, 0, env.get())
            .ResultArray();
    // Taken once, so that values written below never feed later targets.
    variant::RList values = destTime->GetValueMulti(order, env.get());
    std::vector<std::optional<decimal::Decimal>> dv(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      variant::Variant v = values.Item(static_cast<int64_t>(i));
      if (!variant::IsEmpty(v)) dv[i] = variant::ToDecimal(v);
    }
    std::unordered_map<gen::PartID, size_t> position;
    for (size_t i = 0; i < order.size(); ++i) position.emplace(order[i], i);
    std::string targetFilter = "[TimeSet" + helper + "]=1 AND [TimeSet" + dest + "]=0";
    gen::PartIDList targets = selectParticipants(e_, contest, targetFilter);
    const size_t want = static_cast<size_t>(numberOfHelpers);
    for (gen::PartID pid : targets) {
      auto at = position.find(pid);
      if (at == position.end()) continue;
      const size_t j = at->second;
      int64_t sum = 0;
      int64_t count = 0;
      size_t c1 = 0;
      for (size_t k = j + 1; k < dv.size() && c1 < want; ++k) {
        if (!dv[k]) continue;
        sum += dv[k]->raw;
        ++c1;
      }
      size_t c2 = 0;
      for (size_t k = j; k > 0 && c2 < want; --k) {
        if (!dv[k - 1]) continue;
        sum += dv[k - 1]->raw;
        ++c2;
      }
      count = static_cast<int64_t>(c1 + c2);
      decimal::Decimal t;
      if (count > 0) t = decimal::Decimal(sum / count).Round(1);
      if (errors::Error err = e_.Results->InsertChangeTime(
              pid, destID, t, "Interpol.", false, jb.UserNameForHistory, jb.ConnectionName)) {
        return err;
      }
    }
    return nullptr;
  });
}

}  // namespace omnix::command
