// Matching participants to bib ranges through the event's field registry,
// and what the matching reads.
#include "omnixserver/pkg/events/engine/bibranges.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/helpers/unicode.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/participants.h"

namespace omnix::engine {
namespace {

// An integer column of the stored participants, as the participant field
// kinds read it; it reads the participants entity.
class PartField final : public fields::LeafField {
 public:
  using Get = std::function<int64_t(const participant::Participant&)>;
  PartField(std::string name, std::shared_ptr<participants::Participants> table, int64_t* entityID,
            Get get)
      : name_(std::move(name)),
        table_(std::move(table)),
        entityID_(entityID),
        get_(std::move(get)) {}

  void AddDependency(dependency::Dependency& d) const override { d.AddEntity(*entityID_); }
  fields::FieldPtr Copy() const override {
    return std::make_shared<PartField>(name_, table_, entityID_, get_);
  }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    variant::IntList out(pids.size());
    auto [parts, err] = table_->ParticipantsByPIDs(pids);
    for (size_t i = 0; i < parts.size() && i < out.size(); ++i) {
      if (parts[i]) out[i] = get_(*parts[i]);
    }
    return out;
  }
  std::string ToString(bool, int) const override { return name_; }

 private:
  std::string name_;
  std::shared_ptr<participants::Participants> table_;
  int64_t* entityID_;  // the participants entity, known once it is registered
  Get get_;
};

// The ID of a participant's bib range, as a bib range field kind reads it:
// through the matching, so a filter naming it leads back to the matching.
class RangeIDField final : public fields::LeafField {
 public:
  explicit RangeIDField(BibRanges** ranges) : ranges_(ranges) {}
  void AddDependency(dependency::Dependency& d) const override { (*ranges_)->AddDependency(d); }
  fields::FieldPtr Copy() const override { return std::make_shared<RangeIDField>(ranges_); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    const auto m = (*ranges_)->FindFirstMatch(pids, env);
    variant::IntList out(pids.size());
    for (size_t i = 0; i < m.size(); ++i) out[i] = m[i] ? m[i]->ID : 0;
    return out;
  }
  std::string ToString(bool, int) const override { return "RANGEID"; }

 private:
  BibRanges** ranges_;
};

class Names final : public fields::Handler {
 public:
  std::map<std::string, fields::FieldPtr> byName;  // upper-case name to field
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode,
                                 fields::GetFieldEnv*) override {
    auto it = byName.find(helpers::ToUpper(name));
    if (it == byName.end()) return {};
    return {it->second, true};
  }
};

class BibRangesMatchTest : public ::testing::Test {
 protected:
  BibRangesMatchTest() : registry(nullptr, &formulaSettings, nullptr), ev(&registry) {
    auto table = ev.db->Participants();
    auto names = std::make_shared<Names>();
    bib = std::make_shared<PartField>("BIB", table, &participantsID,
                                      [](const participant::Participant& p) { return p.Bib(); });
    contest = std::make_shared<PartField>(
        "CONTEST", table, &participantsID,
        [](const participant::Participant& p) { return p.Record().Contest; });
    names->byName["BIB"] = bib;
    names->byName["CONTEST"] = contest;
    names->byName["AGE"] = std::make_shared<PartField>(
        "AGE", table, &participantsID,
        [](const participant::Participant& p) { return p.Record().Bib % 2 == 0 ? 30 : 50; });
    names->byName["RANGEID"] = std::make_shared<RangeIDField>(&rangesPtr);
    functions::Services services;
    services.Fields = &registry;
    services.Settings = &formulaSettings;
    registry.AddHandler(names, fields::kModeAll, false);
    registry.AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
    registry.AddHandler(expressions::NewExpressions(services, nullptr), fields::kModeAll, true);
    registry.AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);

    contests = NewContests(*ev.db, ev.deps);
    participants = NewParticipants(*ev.db, ev.deps).value;
    participantsID = participants->EntityID();
    ranges = NewBibRanges(&registry, bib, contest, *ev.db, ev.deps);
    rangesPtr = ranges.get();
    for (int64_t c : {1, 2, 3}) {
      model::Contest rec;
      rec.ID = c;
      EXPECT_EQ(contests->InsertChange(0, rec).err, nullptr);
    }
  }

  gen::PartID Add(int64_t bibNo, int64_t contestID) {
    auto [pid, err] = participants->Add(bibNo, contestID, "test");
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return pid;
  }
  int64_t Range(int64_t from, int64_t to, int64_t contestID, std::string filter = "") {
    model::BibRange r;
    r.BibStart = from;
    r.BibEnd = to;
    r.Contest = contestID;
    r.Filter = std::move(filter);
    auto [ids, err] = ranges->InsertChange({r});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids.empty() ? 0 : ids[0];
  }
  // The range ID per participant, 0 for none.
  std::vector<int64_t> Match(const gen::PartIDList& pids, gen::GetValueEnv* env = nullptr) {
    std::vector<int64_t> out;
    for (const auto& r : ranges->FindFirstMatch(pids, env)) out.push_back(r ? r->ID : 0);
    return out;
  }

  expressions::testing::TestSettings formulaSettings;
  fields::Fields registry;
  testing::Event ev;
  int64_t participantsID = -1;
  fields::FieldPtr bib, contest;
  BibRanges* rangesPtr = nullptr;
  std::shared_ptr<Contests> contests;
  std::shared_ptr<Participants> participants;
  std::shared_ptr<BibRanges> ranges;
};

TEST_F(BibRangesMatchTest, FirstRangeOfTheContestThatHoldsTheBibWins) {
  const int64_t wide = Range(1, 100, 1);
  const int64_t narrow = Range(50, 60, 1);         // overlaps wide, comes later
  const int64_t blanks = Range(1, 100, 2, "   ");  // a blank filter: by contest alone
  const gen::PartID a = Add(50, 1);
  const gen::PartID b = Add(100, 1);  // the range's end matches
  const gen::PartID c = Add(101, 1);  // beyond every range
  const gen::PartID d = Add(7, 2);
  const gen::PartID e = Add(8, 3);  // its contest has no range
  EXPECT_EQ(Match({a, b, c, d, e}), (std::vector<int64_t>{wide, wide, 0, blanks, 0}));
  EXPECT_NE(narrow, 0);
  // Duplicates and unknown numbers keep their places.
  EXPECT_EQ(Match({d, 999, d}), (std::vector<int64_t>{blanks, 0, blanks}));
  EXPECT_TRUE(Match({}).empty());
}

TEST_F(BibRangesMatchTest, FiltersDecideBetweenRanges) {
  const int64_t young = Range(1, 100, 1, " [AGE] < 40 ");
  const int64_t rest = Range(1, 100, 1);
  const gen::PartID even = Add(10, 1);  // AGE 30
  const gen::PartID odd = Add(11, 1);   // AGE 50
  EXPECT_EQ(Match({even, odd}), (std::vector<int64_t>{young, rest}));
}

TEST_F(BibRangesMatchTest, AFilterLeadingBackToTheRangesYieldsNothingThere) {
  // The inner matching (inside the filter) finds no range, so RANGEID reads
  // 0 there and the filter holds; the outer matching goes on normally.
  const int64_t r = Range(1, 100, 1, "[RANGEID] = 0");
  const gen::PartID a = Add(5, 1);
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(Match({a}, env.get()), std::vector<int64_t>{r});
  EXPECT_TRUE(env->ContextChainGet().empty());  // left as it was found
  // A calculate-once guard with the same number as the entity in the chain
  // does not stop the matching.
  env->ContextChainAdd(ranges->EntityID());
  EXPECT_EQ(Match({a}, env.get()), std::vector<int64_t>{r});
}

TEST_F(BibRangesMatchTest, WhatTheMatchingReads) {
  Range(1, 100, 1, "[RANGEID] = 0");
  Range(1, 100, 2, "[AGE] > 1");
  dependency::Dependency d;
  ranges->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{ranges->EntityID(), participantsID}));
  // Once listed, the ranges add nothing more.
  ranges->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs().size(), 2u);
}

}  // namespace
}  // namespace omnix::engine
