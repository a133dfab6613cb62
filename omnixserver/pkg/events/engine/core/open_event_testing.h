// Test support: a new event file in a private folder, opened through the
// engine with its complete handler chain, for tests that need the engine's
// real entities (results, rankings, raw data, timing points) behind the
// formula language. Never used by the programs.
//
//   testing::OpenEvent ev({{"EventDate", "2024-05-01"}});
//   gen::PartID pid = ev.Add(1, 1);
//   std::vector<std::string> v = ev.Texts("Time", {pid});
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::engine::testing {

class OpenEvent {
 public:
  // settings: event-wide text settings written into the file before it is
  // opened (the chain order depends on "EventDate").
  explicit OpenEvent(const std::vector<std::pair<std::string, std::string>>& settings = {})
      : path_(dir_.File("event.omnix")) {
    sqlite::SQLite maker;
    maker.filename = path_;
    EXPECT_EQ(maker.Create(), nullptr);
    if (!settings.empty()) {
      sqlite::SQLite s;
      s.filename = path_;
      EXPECT_EQ(s.Open(), nullptr);
      for (const auto& [name, value] : settings) {
        dbmodel::Setting row;
        row.Name = name;
        row.Value = value;
        row.RandomVersionID = 7;
        EXPECT_EQ(s.SettingCreateOrUpdate(row).err, nullptr);
      }
      s.Close();
    }
    auto [e, err] = NewOmnixFile(
        path_, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    e_ = std::move(e);
  }
  ~OpenEvent() {
    if (e_) e_->Close(false);
  }
  OpenEvent(const OpenEvent&) = delete;
  OpenEvent& operator=(const OpenEvent&) = delete;

  Engine& E() { return *e_; }
  Engine* operator->() { return e_.get(); }

  // A new participant with bib and contest; its number.
  gen::PartID Add(int64_t bib, int64_t contest) {
    auto [pid, err] = e_->Participants->Add(bib, contest, "test");
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return pid;
  }

  // The registry's field of the text.
  fields::FieldPtr Get(std::string_view text) { return e_->Fields->GetField(text, nullptr); }

  // The text's values for pids as texts; one "?" when nothing resolves it.
  std::vector<std::string> Texts(std::string_view text, const gen::PartIDList& pids,
                                 gen::GetValueEnv* env = nullptr) {
    fields::FieldPtr f = Get(text);
    if (!f) return {"?"};
    const variant::RList l = f->GetValueMulti(pids, env);
    std::vector<std::string> out;
    for (int64_t i = 0; i < l.Len(); ++i) out.push_back(l.Item(i).toString());
    return out;
  }
  // One participant's value as text.
  std::string Text(std::string_view text, gen::PartID pid, gen::GetValueEnv* env = nullptr) {
    std::vector<std::string> v = Texts(text, {pid}, env);
    return v.empty() ? "?" : v[0];
  }

 private:
  memdbtest::TempDir dir_;  // holds the file
  std::string path_;        // the event file
  std::unique_ptr<Engine> e_;
};

}  // namespace omnix::engine::testing
