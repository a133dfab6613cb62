// Fixture of the participant table's tests: an event file with the tables the
// participant table reads (settings, history, custom fields), built the way
// the event's in-memory database builds them. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/memdb/customfields/customfields.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"
#include "omnixserver/pkg/events/memdb/history/history.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/participants/learners/learners.h"
#include "omnixserver/pkg/events/memdb/participants/participants.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::participants {

// Reaches into the table for what only tests change.
struct ParticipantsTestPeer {
  static void SetLearners(Participants& t, learners::NameProcessor* names,
                          learners::AddressProcessor* addresses) {
    t.nameLearner_ = names;
    t.addressLearner_ = addresses;
  }
};

// The number-to-participant lookup of the number space, as the event's
// in-memory database binds it.
class TableLookup : public gen::Participants {
 public:
  errors::Result<int64_t> BibByPID(gen::PartID pid) override { return table->BibByPID(pid); }
  errors::Result<int64_t> IDByPID(gen::PartID pid) override { return table->IDByPID(pid); }
  participants::Participants* table = nullptr;  // the table asked; set by Build
};

class TableFixture : public ::testing::Test {
 protected:
  void SetUp() override { Build(); }

  // (Re)builds every table over the open store, as opening the event does.
  void Build() {
    partIDs = gen::NewPartIDs(&lookup);
    auto [s, err] = settings::NewSettings(file.db(), file.la());
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    settings = s;
    history = std::make_shared<history::History>(file.db());
    customFields = customfields::NewCustomFields(partIDs, file.db(), settings, file.la());
    auto [t, tErr] =
        NewParticipants(partIDs, file.db(), file.la(), settings, history, customFields);
    ASSERT_EQ(tErr, nullptr) << errors::Text(tErr);
    table = t;
    lookup.table = table.get();
  }

  // Closes and reopens the event file and builds the tables anew: what the
  // table shows then came from the file.
  void Reopen() {
    table.reset();
    file.Reopen();
    Build();
  }

  // A new participant with the bib and last name; its number.
  gen::PartID AddParticipant(int64_t bib, const std::string& lastname = "Runner") {
    auto rec = std::make_shared<model::Participant>();
    rec->Bib = bib;
    rec->Lastname = lastname;
    auto [pid, err] = table->Add(rec);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return pid;
  }

  // The participant as the table holds it; fails the test when missing.
  ParticipantPtr Held(gen::PartID pid) {
    auto [p, err] = table->ParticipantByPID(pid);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return p;
  }

  // One text column of the participant row with that record ID.
  std::string Column(const std::string& column, int64_t id) {
    std::string value;
    errors::Error err = file.store()
                            .QueryRow("SELECT " + column + " FROM participants WHERE ID = ?", {id})
                            .Scan(&value);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return value;
  }

  static job::OmnixJob Job() {
    job::OmnixJob j;
    j.UserNameForHistory = "anna";
    j.ConnectionName = "desk 2";
    return j;
  }

  memdbtest::EventFile file;
  TableLookup lookup;
  std::shared_ptr<gen::PartIDs> partIDs;
  std::shared_ptr<settings::Settings> settings;
  std::shared_ptr<history::History> history;
  std::shared_ptr<customfields::CustomFields> customFields;
  std::shared_ptr<Participants> table;
};

}  // namespace omnix::participants
