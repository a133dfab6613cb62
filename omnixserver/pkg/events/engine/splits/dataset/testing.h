// Test support for the split calculators: an event with raw data whose
// stores are filled in memory, split definitions written compactly, and
// readers of a data set's times. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/rawdata/testing.h"
#include "omnixserver/pkg/events/engine/splits/dataset/setup.h"

namespace omnix::splits::testing {

inline decimal::Decimal D(const char* s) { return decimal::Decimal::Val(s); }
inline decimal::Decimal Sec(int64_t s) { return decimal::Decimal::FromInt(s); }

// A split of contest 1 with a timing point of its own name, an ordinary
// kind of sport, a window after the start and no distance; callers change
// what they need.
inline model::Split MakeSplit(int64_t id, const std::string& name) {
  model::Split s;
  s.ID = id;
  s.Contest = 1;
  s.Name = name;
  s.TimingPoint = name;
  s.OrderPos = id * 10;
  s.TimeMode = 0;
  return s;
}

struct Course {
  Course() {
    rd = rawdata::NewRawData(&fe.registry, fe.ev.db->PartIDs(), *fe.ev.db, fe.ev.la, &fe.settings,
                             &fe.ev.deps);
  }

  // Adds a definition; answers it for further changes before Params.
  model::Split& Add(model::Split s) {
    defs.push_back(std::move(s));
    return defs.back();
  }

  // A detection of pid at a timing point, in memory.
  void Detect(const std::string& timingPoint, gen::PartID pid, decimal::Decimal t,
              bool manual = false) {
    rd->GetRawDataStore(timingPoint, nullptr)->Add(pid, {.Time = t, .RSSI = 0, .IsManual = manual});
  }

  dataset::Params Params(int64_t contest = 1) {
    dataset::Params p;
    for (const model::Split& s : defs) p.splits.push_back(std::make_shared<model::Split>(s));
    p.rawData = rd.get();
    p.fields = &fe.registry;
    p.timeFormat = "hh:mm:ss";
    p.dayTimeFormat = "D:hh:mm:ss";
    p.contestID = contest;
    return p;
  }

  // The decimal time in a slot; none without one.
  std::optional<decimal::Decimal> At(int32_t slot) {
    auto t = store.GetItem(slot, false);
    if (!t) return std::nullopt;
    return t->DecimalTime;
  }
  std::optional<decimal::Decimal> Gun(const dataset::SplitDataSet& ds, size_t i) {
    return At(ds.Splits.at(i).Gun);
  }
  std::optional<decimal::Decimal> Chip(const dataset::SplitDataSet& ds, size_t i) {
    return At(ds.Splits.at(i).Chip);
  }
  std::optional<decimal::Decimal> TOD(const dataset::SplitDataSet& ds, size_t i) {
    return At(ds.Splits.at(i).TOD);
  }

  rawdata::testing::FieldsEvent fe;      // the event with its field registry
  std::shared_ptr<rawdata::RawData> rd;  // its detections
  std::vector<model::Split> defs;        // the split definitions
  times::TimeStore store;                // where the times go
};

}  // namespace omnix::splits::testing
