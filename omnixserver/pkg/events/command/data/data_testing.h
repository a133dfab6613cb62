// The small event the data tests list: two contests and four participants.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::data::testing {

// Contests 1 "10 km" (red) and 2 "5 km"; bibs 1 Zeller M, 2 adam M, 3 Meier F
// in contest 1 and 4 Bauer F in contest 2.
inline void AddContestsAndParticipants(engine::Engine& e) {
  for (int64_t id : {1, 2}) {
    model::Contest c;
    c.ID = id;
    c.Name = id == 1 ? "10 km" : "5 km";
    c.Color = id == 1 ? "#ff0000" : "";
    ASSERT_EQ(e.Contests->InsertChange(0, c).err, nullptr);
  }
  struct person {
    int64_t bib, contest;
    std::string last, sex;
  };
  const std::vector<person> people = {
      {1, 1, "Zeller", "M"}, {2, 1, "adam", "M"}, {3, 1, "Meier", "F"}, {4, 2, "Bauer", "F"}};
  for (const person& p : people) {
    auto [pid, err] = e.Participants->Add(p.bib, p.contest, "test");
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    participants::FieldChanges changes{{participant::FldLastName, variant::RString(p.last)},
                                       {participant::FldSex, variant::RString(p.sex)}};
    ASSERT_EQ(e.Participants->UpdateParticipant(pid, changes, true, true, job::OmnixJob{}),
              nullptr);
  }
}

}  // namespace omnix::data::testing
