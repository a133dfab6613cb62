// Reading ten participant columns of 100 000 participants through the
// participant fields, against copying the same columns straight out of the
// participant records (one batched fetch, then plain loops) in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"

namespace omnix::participantfields {
namespace {

constexpr int kParticipants = 100'000;

const std::vector<std::string> kColumns = {"LastName", "FirstName",  "Sex", "City",
                                           "Club",     "Nation",     "Bib", "Contest",
                                           "Status",   "DateOfBirth"};

struct Setup {
  kindtesting::KindEvent ev;
  gen::PartIDList pids;
  std::vector<fields::FieldPtr> fields;

  Setup() {
    // Filling the event is not measured: the file need not survive a crash.
    if (auto* store = dynamic_cast<sqlite::SQLite*>(ev.ev.db->DB().get())) {
      (void)store->Exec("PRAGMA synchronous=OFF");
      (void)store->Exec("PRAGMA journal_mode=MEMORY");
    }
    for (int i = 1; i <= kParticipants; ++i) {
      pids.push_back(ev.Add(i, 1 + i % 3, [i](model::Participant& p) {
        p.Lastname = "Last" + std::to_string(i);
        p.Firstname = "First" + std::to_string(i % 97);
        p.Sex = i % 2 ? "m" : "f";
        p.City = "City" + std::to_string(i % 50);
        p.Club = "Club" + std::to_string(i % 200);
        p.Nation = "GER";
        p.Status = i % 5;
        p.DateOfBirth = date::New(1950 + i % 50, 1 + i % 12, 1 + i % 28);
      }));
    }
    for (const auto& c : kColumns) fields.push_back(ev.Get(c));
  }
};

// Built on first use; its event file is removed at exit.
Setup& data() {
  static Setup s;
  return s;
}

void BM_TenColumnsThroughFields(benchmark::State& state) {
  Setup& s = data();
  for (auto _ : state) {
    for (const auto& f : s.fields) {
      variant::RList l = f->GetValueMulti(s.pids, nullptr);
      benchmark::DoNotOptimize(l);
    }
  }
  state.SetItemsProcessed(state.iterations() * kParticipants * 10);
}
BENCHMARK(BM_TenColumnsThroughFields)->Unit(benchmark::kMillisecond);

// The baseline: the same ten columns copied out of the records.
void BM_TenColumnsCopiedFromRecords(benchmark::State& state) {
  Setup& s = data();
  const size_t n = s.pids.size();
  for (auto _ : state) {
    auto [recs, err] = s.ev.participants->ParticipantsByPIDs(s.pids);
    variant::StringList last(n), first(n), sex(n), city(n), club(n), nation(n);
    variant::IntList bib(n), contest(n), status(n);
    variant::DateList dob(n);
    for (size_t i = 0; i < n; ++i) {
      if (!recs[i]) continue;
      const auto& p = *recs[i];
      last[i] = p.Lastname();
      first[i] = p.Firstname();
      sex[i] = p.Sex();
      city[i] = p.City();
      club[i] = p.Club();
      nation[i] = p.Nation();
      bib[i] = p.Bib();
      contest[i] = p.Contest();
      status[i] = p.Status();
      dob[i] = p.DateOfBirth();
    }
    benchmark::DoNotOptimize(last);
    benchmark::DoNotOptimize(dob);
  }
  state.SetItemsProcessed(state.iterations() * kParticipants * 10);
}
BENCHMARK(BM_TenColumnsCopiedFromRecords)->Unit(benchmark::kMillisecond);

// The baseline column by column: one fetch, then one loop per column, so
// that only one column's list is being written at a time.
template <class T, class Get>
variant::ListOf<T> copyColumn(const std::vector<participants::ParticipantPtr>& recs, Get get) {
  variant::ListOf<T> out(recs.size());
  for (size_t i = 0; i < recs.size(); ++i) {
    if (recs[i]) out[i] = get(*recs[i]);
  }
  return out;
}

void BM_TenColumnsCopiedColumnByColumn(benchmark::State& state) {
  Setup& s = data();
  using P = participant::Participant;
  for (auto _ : state) {
    auto [recs, err] = s.ev.participants->ParticipantsByPIDs(s.pids);
    benchmark::DoNotOptimize(
        copyColumn<std::string>(recs, [](const P& p) { return p.Lastname(); }));
    benchmark::DoNotOptimize(
        copyColumn<std::string>(recs, [](const P& p) { return p.Firstname(); }));
    benchmark::DoNotOptimize(copyColumn<std::string>(recs, [](const P& p) { return p.Sex(); }));
    benchmark::DoNotOptimize(copyColumn<std::string>(recs, [](const P& p) { return p.City(); }));
    benchmark::DoNotOptimize(copyColumn<std::string>(recs, [](const P& p) { return p.Club(); }));
    benchmark::DoNotOptimize(copyColumn<std::string>(recs, [](const P& p) { return p.Nation(); }));
    benchmark::DoNotOptimize(copyColumn<int64_t>(recs, [](const P& p) { return p.Bib(); }));
    benchmark::DoNotOptimize(copyColumn<int64_t>(recs, [](const P& p) { return p.Contest(); }));
    benchmark::DoNotOptimize(copyColumn<int64_t>(recs, [](const P& p) { return p.Status(); }));
    benchmark::DoNotOptimize(
        copyColumn<date::Date>(recs, [](const P& p) { return p.DateOfBirth(); }));
  }
  state.SetItemsProcessed(state.iterations() * kParticipants * 10);
}
BENCHMARK(BM_TenColumnsCopiedColumnByColumn)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::participantfields
