#include "omnixserver/pkg/events/engine/core/engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/json/json.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/dependencies/testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/settings/setting/setting.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::engine {
namespace {

// Sets the program's version for one test and restores none afterwards.
class VersionScope {
 public:
  explicit VersionScope(ProgramVersion v) { SetProgramVersion(v); }
  ~VersionScope() { SetProgramVersion({}); }
};

// A new event file in a private folder, with settings rows written straight
// into it before any engine opens it.
class NewFile {
 public:
  explicit NewFile(std::vector<dbmodel::Setting> rows = {}) : path(dir.File("event.omnix")) {
    sqlite::SQLite maker;
    maker.filename = path;
    EXPECT_EQ(maker.Create(), nullptr);
    if (rows.empty()) return;
    sqlite::SQLite s;
    s.filename = path;
    EXPECT_EQ(s.Open(), nullptr);
    for (const dbmodel::Setting& r : rows) EXPECT_EQ(s.SettingCreateOrUpdate(r).err, nullptr);
    s.Close();
  }

  memdbtest::TempDir dir;  // holds the file
  std::string path;        // the event file
};

std::unique_ptr<Engine> open(const std::string& path) {
  auto [e, err] = NewOmnixFile(
      path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  return std::move(e);
}

dbmodel::Setting textSetting(std::string name, std::string value, int64_t type = 0) {
  dbmodel::Setting s;
  s.Name = std::move(name);
  s.Type = type;
  s.Value = std::move(value);
  s.RandomVersionID = 7;
  return s;
}

std::string inflateAll(const std::string& z) {
  z_stream s{};
  EXPECT_EQ(inflateInit(&s), Z_OK);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = static_cast<uInt>(z.size());
  std::string out;
  char buf[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    s.next_out = reinterpret_cast<Bytef*>(buf);
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    out.append(buf, sizeof buf - s.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&s);
  return out;
}

// The file's integrity check and the type and value of one setting.
struct CopyFacts {
  std::string integrity;  // PRAGMA integrity_check
  int64_t type = -1;      // the setting's type; -1 when missing
  std::string value;      // the setting's value
};
CopyFacts inspect(const std::string& bytes, const std::string& path, const std::string& setting) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  CopyFacts f;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW)
    f.integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "SELECT Type, Value FROM settings WHERE Name = ?", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, setting.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(st) == SQLITE_ROW) {
    f.type = sqlite3_column_int64(st, 0);
    f.value = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return f;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Construction ----------------------------------------------------------------

TEST(Engine, NewFileGetsTheMinimumVersion) {
  NewFile f;
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Settings->GetValueNoError("MinRequiredVersion").toString(), "12.5.33");
  EXPECT_EQ(e->FileName(), f.path);
  EXPECT_EQ(e->Close(false), nullptr);
}

TEST(Engine, VersionRequirement) {
  struct Case {
    ProgramVersion program;  // the running program
    std::string stored;      // MinRequiredVersion in the file
    std::string error;       // the refusal; empty when the file opens
  };
  const std::vector<Case> cases = {
      {{12, 5, 33}, "", ""},
      {{12, 5, 33}, "12.5.33", ""},
      {{12, 5, 33}, "12.5.34", "Version 12.5.34.0.0 or above required."},
      {{12, 5, 33}, "12.6", "Version 12.6.0.0 or above required."},
      {{12, 5, 33}, "13.0.0", "Version 13.0.0.0.0 or above required."},
      {{12, 6, 0}, "12.5.99", ""},
      {{12, 5, 33}, "x.y.z", ""},
      {{0, 0, 0}, "99.0.0", ""},
  };
  for (const Case& c : cases) {
    VersionScope scope(c.program);
    NewFile f(c.stored.empty() ? std::vector<dbmodel::Setting>{}
                               : std::vector{textSetting("MinRequiredVersion", c.stored)});
    auto [e, err] = NewOmnixFile(f.path, nullptr);
    if (c.error.empty()) {
      EXPECT_EQ(err, nullptr) << c.stored << ": " << errors::Text(err);
      if (e) e->Close(false);
    } else {
      EXPECT_EQ(e, nullptr) << c.stored;
      EXPECT_EQ(errors::Text(err), c.error);
      // The refused file was closed again: it opens once more.
      VersionScope none({});
      auto again = open(f.path);
      ASSERT_NE(again, nullptr);
      again->Close(false);
    }
  }
  EXPECT_EQ(ParseRequiredVersion("12.5.33"), (std::vector<int64_t>{12, 5, 33, 0, 0}));
  EXPECT_EQ(ParseRequiredVersion(""), (std::vector<int64_t>{0, 0, 0}));
}

TEST(Engine, EntitiesRegisterInTheEngineOrder) {
  NewFile f;
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(dependencies::DependenciesProbe::Names(*e->Dependencies),
            (std::vector<std::string>{"Settings", "UserFields", "CustomFields", "contests",
                                      "AgeGroups", "ChipFile", "TimingPoints", "Splits",
                                      "Participants", "RawDataRules", "OverwriteValues",
                                      "Result0", "Result-2", "Result-3", "Result-1", "Results",
                                      "Table", "Vouchers", "EntryFees", "BibRanges"}));
  e->Close(false);
}

// The address under which an object sits in the lists of kind L.
template <class L, class T>
const void* as(const std::shared_ptr<T>& p) {
  return static_cast<const L*>(p.get());
}

TEST(Engine, ListenersInTheEngineOrder) {
  using dependencies::ListenersProbe;
  NewFile f;
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  dependencies::Listeners& l = e->Dependencies->Listeners();
  using SC = dependencies::ListenerSettingChanged;
  calculator::ResultPtr t0 = e->Results->GetCalculator(0).calc;
  calculator::ResultPtr finishLimit = e->Results->GetCalculator(-2).calc;
  ASSERT_NE(t0, nullptr);
  ASSERT_NE(finishLimit, nullptr);
  // The event values' handler comes last (its attribute cache is shown to
  // follow the setting in EventValuesFollowTheirSetting).
  std::vector<const void*> settingChanged = ListenersProbe::SettingChanged(l);
  ASSERT_EQ(settingChanged.size(), 10u);
  settingChanged.pop_back();
  EXPECT_EQ(settingChanged, (std::vector<const void*>{
                                as<SC>(e->UserFields), as<SC>(e->RawData), as<SC>(e->TimingPoints),
                                as<SC>(e->Splits), as<SC>(e->ForbiddenBibs), as<SC>(t0),
                                as<SC>(finishLimit), as<SC>(e->Results), as<SC>(e->Triggers)}));
  using CD = dependencies::ListenerContestDeleted;
  EXPECT_EQ(ListenersProbe::ContestDeleted(l),
            (std::vector<const void*>{as<CD>(e->Settings), as<CD>(e->AgeGroups), as<CD>(e->Splits),
                                      as<CD>(e->RawDataRules), as<CD>(e->EntryFees),
                                      as<CD>(e->BibRanges)}));
  using CI = dependencies::ListenerContestIDChanged;
  EXPECT_EQ(ListenersProbe::ContestIDChanged(l),
            (std::vector<const void*>{as<CI>(e->Settings), as<CI>(e->AgeGroups), as<CI>(e->Splits),
                                      as<CI>(e->RawDataRules), as<CI>(e->EntryFees),
                                      as<CI>(e->BibRanges)}));
  using RD = dependencies::ListenerResultDeleted;
  EXPECT_EQ(ListenersProbe::ResultDeleted(l),
            (std::vector<const void*>{as<RD>(e->Settings), as<RD>(e->RawDataRules),
                                      as<RD>(e->OverwriteValues)}));
  using PA = dependencies::ListenerParticipantAdded;
  EXPECT_EQ(
      ListenersProbe::ParticipantAdded(l),
      (std::vector<const void*>{as<PA>(e->CustomFields), as<PA>(e->Splits), as<PA>(e->Triggers)}));
  using PD = dependencies::ListenerParticipantDeleted;
  EXPECT_EQ(
      ListenersProbe::ParticipantDeleted(l),
      (std::vector<const void*>{as<PD>(e->CustomFields), as<PD>(e->RawData), as<PD>(e->Splits),
                                as<PD>(e->OverwriteValues), as<PD>(e->Results)}));
  using TD = dependencies::ListenerTimingPointDeleted;
  EXPECT_EQ(ListenersProbe::TimingPointDeleted(l),
            (std::vector<const void*>{as<TD>(e->RawData), as<TD>(e->TimingPointRules)}));
  using TR = dependencies::ListenerTimingPointRenamed;
  EXPECT_EQ(ListenersProbe::TimingPointRenamed(l),
            (std::vector<const void*>{as<TR>(e->Splits), as<TR>(e->Results),
                                      as<TR>(e->TimingPointRules)}));
  e->Close(false);
}

TEST(Engine, ChainOrderFollowsTheEventDate) {
  // A user field named like a built-in name (POSITION): from 2024 on the
  // user's name wins, before that the built-in one.
  const std::string userFields = R"([{"Name":"Position","Expression":"42","Note":"","Group":""}])";
  struct Case {
    std::string eventDate;  // EventDate; empty for none
    bool userWins;          // whether [Position] is the user field
  };
  const std::vector<Case> cases = {
      {"2024-01-01", true},
      {"2025-06-30", true},
      {"2023-12-31", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::vector<dbmodel::Setting> rows = {textSetting("UserFields", userFields)};
    if (!c.eventDate.empty()) rows.push_back(textSetting("EventDate", c.eventDate));
    NewFile f(rows);
    auto e = open(f.path);
    ASSERT_NE(e, nullptr);
    auto [pid, err] = e->Participants->Add(1, 1, "test");
    ASSERT_EQ(err, nullptr);
    fields::FieldPtr field = e->Fields->GetField("[Position]", nullptr);
    ASSERT_NE(field, nullptr);
    gen::GetValueEnv env;
    const std::string v = field->GetValue(pid, &env).toString();
    EXPECT_EQ(v == "42", c.userWins) << c.eventDate << " gave " << v;
    e->Close(false);
  }
}

// ---- Fields of the wired entities ------------------------------------------------

// Texts of a column of values.
std::vector<std::string> texts(const variant::RList& l) {
  std::vector<std::string> out;
  for (int64_t i = 0; i < l.Len(); ++i) out.push_back(l.Item(i).toString());
  return out;
}

// An event opened through the engine with two contests, a raw data timing
// point "Finish", result 1 reading its first detection, and three
// participants.
class EngineFields : public ::testing::Test {
 protected:
  void SetUp() override {
    e = open(f.path);
    ASSERT_NE(e, nullptr);
    for (auto [id, name] : {std::pair<int64_t, std::string>{1, "Marathon"}, {2, "10 km"}}) {
      model::Contest c;
      c.ID = id;
      c.Name = name;
      c.Laps = 1;  // one lap: the first detection is the finish
      auto [saved, err] = e->Contests->InsertChange(0, c);
      ASSERT_EQ(err, nullptr) << errors::Text(err);
      ASSERT_EQ(saved, id);
    }
    model::TimingPoint finish;
    finish.Name = "Finish";
    finish.Type = calculator::kRawDataTimingPointType;
    ASSERT_EQ(e->TimingPoints->InsertChange("", finish), nullptr);
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = 1;
    defs[0].Name = "Finish";
    defs[0].Formula = "(RAWDATAF)";
    defs[0].Location = "Finish";
    ASSERT_EQ(e->Results->InsertChange(defs), nullptr);
    const std::vector<std::pair<int64_t, std::string>> people = {
        {1, "Zeller"}, {2, "Adam"}, {1, "Meier"}};
    for (size_t i = 0; i < people.size(); ++i) {
      auto [pid, err] = e->Participants->Add(static_cast<int64_t>(i) + 1, people[i].first, "test");
      ASSERT_EQ(err, nullptr) << errors::Text(err);
      participants::FieldChanges changes{
          {participant::FldLastName, variant::RString(people[i].second)}};
      ASSERT_EQ(e->Participants->UpdateParticipant(pid, changes, true, true, job::OmnixJob{}),
                nullptr);
      pids.push_back(pid);
    }
    e->Dependencies->Solve();
  }
  void TearDown() override {
    if (e) e->Close(false);
  }

  std::vector<std::string> values(std::string_view text) {
    fields::FieldPtr field = e->Fields->GetField(text, nullptr);
    EXPECT_NE(field, nullptr) << text;
    if (!field) return {};
    return texts(field->GetValueMulti(pids, nullptr));
  }

  void detect(gen::PartID pid, int64_t seconds) {
    model::RawData r;
    r.PID = e->PartIDs()->IDByPID(pid).value;
    r.TimingPoint = "Finish";
    r.Time = decimal::Decimal::FromInt(seconds);
    ASSERT_EQ(e->RawData->Add(r), nullptr);
  }

  std::string finishTime(gen::PartID pid) {
    std::optional<times::Time> t = e->Results->GetTime(pid, 1, false, nullptr);
    if (!t || t->DecimalTime == times::kNoTime) return "-";
    return t->DecimalTime.ToString();
  }

  NewFile f;
  std::unique_ptr<Engine> e;
  gen::PartIDList pids;
};

TEST_F(EngineFields, ParticipantColumnsAndContests) {
  EXPECT_EQ(values("[LastName]"), (std::vector<std::string>{"Zeller", "Adam", "Meier"}));
  EXPECT_EQ(values("[LastName] & \"/\" & [Bib]"),
            (std::vector<std::string>{"Zeller/1", "Adam/2", "Meier/3"}));
  EXPECT_EQ(values("[Contest.Name]"), (std::vector<std::string>{"Marathon", "10 km", "Marathon"}));
  EXPECT_EQ(values("ContestName"), (std::vector<std::string>{"Marathon", "10 km", "Marathon"}));
  // A renamed contest reaches the formula through the registry.
  model::Contest c;
  c.ID = 2;
  c.Name = "Half";
  ASSERT_EQ(e->Contests->InsertChange(2, c).err, nullptr);
  e->Dependencies->Solve();
  EXPECT_EQ(values("[Contest.Name]"), (std::vector<std::string>{"Marathon", "Half", "Marathon"}));
}

TEST_F(EngineFields, EventValuesFollowTheirSetting) {
  ASSERT_EQ(
      e->Settings->SaveValue("EventAttributes", variant::RString(R"({"Sponsor":"ACME"})"), 0, 0)
          .err,
      nullptr);
  EXPECT_EQ(values("[Event.Sponsor]"), (std::vector<std::string>{"ACME", "ACME", "ACME"}));
  ASSERT_EQ(
      e->Settings->SaveValue("EventAttributes", variant::RString(R"({"Sponsor":"Other"})"), 0, 0)
          .err,
      nullptr);
  EXPECT_EQ(values("[Event.Sponsor]"), (std::vector<std::string>{"Other", "Other", "Other"}));
}

TEST_F(EngineFields, DetectionReachesTheRawDataResult) {
  EXPECT_EQ(finishTime(pids[0]), "-");
  detect(pids[0], 3600);
  detect(pids[0], 3500);
  detect(pids[2], 4000);
  e->Dependencies->Solve();
  EXPECT_EQ(finishTime(pids[0]), "3500");
  EXPECT_EQ(finishTime(pids[1]), "-");
  EXPECT_EQ(finishTime(pids[2]), "4000");
  // The filter of AND chains asks the engine for the participants with a time.
  EXPECT_EQ(e->TimeSetPIDs(1, nullptr), (gen::PartIDList{pids[0], pids[2]}));
  EXPECT_EQ(e->TimeSetPIDs(77, nullptr), std::nullopt);
  // An overwrite value wins over the detection.
  ASSERT_EQ(e->OverwriteValues->InsertChange(pids[2], 1, decimal::Decimal::FromInt(3900)), nullptr);
  e->Dependencies->Solve();
  EXPECT_EQ(finishTime(pids[2]), "3900");
}

TEST_F(EngineFields, RankOverAStoredRanking) {
  model::Ranking byName;
  byName.Name = "by last name";
  byName.Sort = {"LastName"};
  byName.SortDesc = {false};
  model::Ranking perContest = byName;
  perContest.Name = "per contest";
  perContest.Group = {"Contest"};
  auto [ids, err] = e->Ranks->InsertChange({byName, perContest});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids, (std::vector<int64_t>{1, 2}));
  // Adam, Meier, Zeller; within contest 1 Meier before Zeller.
  EXPECT_EQ(values("Rank(1)"), (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_EQ(values("RankP(2)"), (std::vector<std::string>{"2.", "1.", "1."}));
  EXPECT_EQ(values("Rank(9)"), (std::vector<std::string>{"", "", ""}));
  // The filter of AND chains asks the engine for a rank range.
  EXPECT_EQ(e->RankedPIDs(1, 1, 2, nullptr), (gen::PartIDList{pids[1], pids[2]}));
  EXPECT_EQ(e->RankedPIDs(9, 1, 2, nullptr), std::nullopt);
  // A new name reorders the ranking.
  participants::FieldChanges changes{{participant::FldLastName, variant::RString("Bauer")}};
  ASSERT_EQ(e->Participants->UpdateParticipant(pids[0], changes, true, true, job::OmnixJob{}),
            nullptr);
  e->Dependencies->Solve();
  EXPECT_EQ(values("Rank(1)"), (std::vector<std::string>{"2", "1", "3"}));
}

TEST_F(EngineFields, TeamScoreOverContests) {
  // Teams of two per contest; without a result every participant has the value 0.
  model::TeamScore def;
  def.Name = "per contest";
  def.Assigning1 = "Contest";
  def.MinTotal = def.MaxTotal = 2;
  auto [id, err] = e->TeamScores->InsertChange(def);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  auto [calc, ok] = e->TeamScores->GetCalculator(id);
  ASSERT_TRUE(ok);
  EXPECT_EQ(calc->GetRank(pids[0], nullptr), 1);
  EXPECT_EQ(calc->GetRank(pids[1], nullptr), 0);
  // The filter of AND chains asks the engine for the members of ranked teams.
  EXPECT_EQ(e->TeamScorePIDs(id, 1, 1, 0, nullptr), (gen::PartIDList{pids[0], pids[2]}));
  EXPECT_EQ(e->TeamScorePIDs(id + 1, 1, 1, 0, nullptr), gen::PartIDList{});
  // A participant moved to another contest reaches the team score through the solver.
  participants::FieldChanges changes{{participant::FldContest, variant::RInt(2)}};
  ASSERT_EQ(e->Participants->UpdateParticipant(pids[2], changes, true, true, job::OmnixJob{}),
            nullptr);
  e->Dependencies->Solve();
  EXPECT_EQ(e->TeamScorePIDs(id, 1, 1, 0, nullptr), (gen::PartIDList{pids[1], pids[2]}));
}

TEST(Engine, MissingFileGivesNoEngine) {
  memdbtest::TempDir dir;
  auto [e, err] = NewOmnixFile(dir.File("none.omnix"), nullptr);
  EXPECT_EQ(e, nullptr);
  EXPECT_NE(err, nullptr);
}

TEST(Engine, MarshalJSONAndFileListItem) {
  NewFile f;
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  const std::string id = e->Settings->EventID();
  EXPECT_EQ(e->MarshalJSON(),
            R"({"EventName":"","FileID":")" + id + R"(","FileName":")" + f.path + "\"}");
  ASSERT_EQ(e->Settings->SaveValue("EventName", variant::RString("City Run"), 0, 0).err, nullptr);
  e->Participants->Add(1, 1, "test");
  auto [item, err] = e->FileListItem({"", "EventName", "NoSuchSetting"});
  ASSERT_EQ(err, nullptr);
  const size_t slash = f.path.rfind('/');
  EXPECT_EQ(item, R"({"ID":")" + id + R"(","FileName":")" + f.path.substr(slash + 1) +
                      R"(","FilePath":")" + f.path.substr(0, slash) +
                      R"(","Participants":1,"EventName":"City Run","NoSuchSetting":""})");
  e->Close(false);
}

// ---- Jobs -------------------------------------------------------------------------

class FileContent : public ::testing::Test {
 protected:
  void SetUp() override { setting::SetSettingsDir(settingsDir.path()); }
  void TearDown() override { setting::SetSettingsDir(""); }

  memdbtest::TempDir settingsDir;  // the external setting files
  memdbtest::TempDir scratch;      // where the tests write decoded copies
};

TEST_F(FileContent, EncodingsAndInlinedSettings) {
  // Rows of type 8: one whose file is missing, one whose name is no MD5.
  NewFile f({textSetting("Missing", std::string(32, 'a'), settings::kTypeExternal),
             textSetting("Escape", "../../../../etc/passwd", settings::kTypeExternal)});
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  const std::string picture(5000, 'p');
  ASSERT_EQ(e->Settings->SaveValue("ListPictures_1", variant::RString(picture), 0, 0).err, nullptr);

  job::OmnixJob j = job::NewOmnixJob();
  j.SubCategory = 7;
  struct Case {
    std::vector<std::string> params;  // the job's parameters
    std::string kind;                 // "base64", "zlib" or the error's text
  };
  const std::vector<Case> cases = {
      {{}, "base64"},  {{"0"}, "base64"},   {{"x"}, "base64"},
      {{"2"}, "zlib"}, {{"2", ""}, "zlib"}, {{"1"}, "old zlib encoding no longer supported"},
  };
  for (const Case& c : cases) {
    j.Param = c.params;
    auto r = e->ProcessJob(j);
    std::string bytes;
    if (c.kind == "base64") {
      ASSERT_EQ(r->Result, 0);
      std::vector<uint8_t> raw;
      ASSERT_EQ(json::DecodeBase64(r->Data, raw), nullptr);
      bytes.assign(raw.begin(), raw.end());
    } else if (c.kind == "zlib") {
      ASSERT_EQ(r->Result, 0);
      bytes = inflateAll(r->Data);
    } else {
      EXPECT_EQ(r->Result, -500);
      EXPECT_NE(r->Data.find(c.kind), std::string::npos) << r->Data;
      continue;
    }
    const std::string copy = scratch.File("copy.omnix");
    CopyFacts facts = inspect(bytes, copy, "ListPictures_1");
    EXPECT_EQ(facts.integrity, "ok");
    EXPECT_EQ(facts.type, settings::kTypeLongText);
    EXPECT_EQ(facts.value, picture);
    EXPECT_EQ(inspect(bytes, copy, "Missing").type, settings::kTypeExternal);
    EXPECT_EQ(inspect(bytes, copy, "Escape").value, "../../../../etc/passwd");
  }
  // The live file still holds the reference.
  auto [rows, err] = e->memDB->DB()->SettingsLoad();
  ASSERT_EQ(err, nullptr);
  for (const auto& row : rows) {
    if (row.Name == "ListPictures_1") {
      EXPECT_EQ(row.Type, settings::kTypeExternal);
    }
  }
  e->Close(false);
}

TEST_F(FileContent, SettingsTheReceiverHoldsStayReferences) {
  NewFile f;
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(
      e->Settings->SaveValue("ListPictures_1", variant::RString(std::string(3000, 'a')), 0, 0).err,
      nullptr);
  ASSERT_EQ(
      e->Settings->SaveValue("ListPictures_2", variant::RString(std::string(3000, 'b')), 0, 0).err,
      nullptr);
  auto [held, herr] = e->Settings->ExternalSettingsVersionIDs();
  ASSERT_EQ(herr, nullptr);
  ASSERT_EQ(held.size(), 2u);
  // The receiver holds ListPictures_1 at its version only.
  std::string list = "[";
  for (const std::string& h : held) {
    if (h.find(":ListPictures_1--") != std::string::npos) json::AppendString(list, h);
  }
  list += "]";
  auto [z, err] = e->GetFileContent(2, list);
  ASSERT_EQ(err, nullptr);
  const std::string bytes = inflateAll(z);
  const std::string copy = scratch.File("copy.omnix");
  EXPECT_EQ(inspect(bytes, copy, "ListPictures_1").type, settings::kTypeExternal);
  EXPECT_EQ(inspect(bytes, copy, "ListPictures_2").type, settings::kTypeLongText);
  // A list that does not read carries everything inline.
  auto [z2, err2] = e->GetFileContent(2, "not json");
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(inspect(inflateAll(z2), copy, "ListPictures_1").type, settings::kTypeLongText);
  e->Close(false);
}

TEST_F(FileContent, CopyIsConsistentWhileAnotherThreadWrites) {
  NewFile f;
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  const std::string picture(4000, 'q');
  ASSERT_EQ(e->Settings->SaveValue("ListPictures_1", variant::RString(picture), 0, 0).err, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    int bib = 1;
    while (!stop.load()) {
      // Write jobs run inside the storage transaction, as the write path
      // runs them.
      e->StartDBTransaction();
      for (int i = 0; i < 20; ++i) e->Participants->Add(bib++, 1, "writer");
      e->CommitDBTransaction();
      ++written;
    }
  });
  while (written.load() == 0) std::this_thread::yield();
  for (int round = 0; round < 5; ++round) {
    auto [z, err] = e->GetFileContent(2, "");
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    CopyFacts facts = inspect(inflateAll(z), scratch.File("copy.omnix"), "ListPictures_1");
    EXPECT_EQ(facts.integrity, "ok");
    EXPECT_EQ(facts.value, picture);
  }
  stop = true;
  writer.join();
  e->Close(false);
}

TEST_F(FileContent, ConcurrentRequestsEachGetTheirOwnCopy) {
  NewFile f;
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  for (int bib = 1; bib <= 50; ++bib) e->Participants->Add(bib, 1, "test");
  std::vector<std::string> copies(4);
  std::vector<errors::Error> errs(4);
  std::vector<std::thread> readers;
  for (size_t i = 0; i < copies.size(); ++i) {
    readers.emplace_back([&, i] {
      auto [z, err] = e->GetFileContent(2, "");
      copies[i] = std::move(z);
      errs[i] = err;
    });
  }
  for (std::thread& t : readers) t.join();
  for (size_t i = 0; i < copies.size(); ++i) {
    ASSERT_EQ(errs[i], nullptr) << errors::Text(errs[i]);
    EXPECT_EQ(
        inspect(inflateAll(copies[i]), scratch.File("copy" + std::to_string(i)), "x").integrity,
        "ok");
  }
  e->Close(false);
}

TEST_F(FileContent, WithoutExternalSettingsTheCopyIsTheFile) {
  NewFile f;
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  auto [b64, err] = e->GetFileContent(0, "");
  ASSERT_EQ(err, nullptr);
  std::vector<uint8_t> raw;
  ASSERT_EQ(json::DecodeBase64(b64, raw), nullptr);
  // The copy is the file's pages as they are; only the database header (its
  // first 100 bytes) carries the copy's own change counters.
  const std::string copy(raw.begin(), raw.end());
  const std::string live = readFile(f.path);
  ASSERT_EQ(copy.size(), live.size());
  size_t differing = 0;
  for (size_t i = 100; i < copy.size(); ++i) differing += copy[i] != live[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u);
  e->Close(false);
}

TEST(Engine, OtherJobs) {
  NewFile f;
  auto e = open(f.path);
  ASSERT_NE(e, nullptr);
  job::OmnixJob j = job::NewOmnixJob();
  j.SubCategory = 99;
  EXPECT_FALSE(e->IsBackupFile.load());
  auto r = e->ProcessJob(j);
  EXPECT_EQ(r->Result, 0);
  EXPECT_TRUE(r->Data.empty());
  EXPECT_TRUE(e->IsBackupFile.load());
  j.SubCategory = 5;
  r = e->ProcessJob(j);
  EXPECT_EQ(r->Result, -404);
  EXPECT_NE(r->Data.find("command unknown"), std::string::npos);
  // The upkeep calls never fail and leave the data readable.
  e->Participants->Add(1, 1, "test");
  e->ReduceMem();
  EXPECT_EQ(e->Participants->Count(), 1);
  EXPECT_EQ(e->CompactRepair(), nullptr);
  e->CheckedOutSet(true);
  EXPECT_TRUE(e->CheckedOutGet());
  e->CheckedOutSet(false);
  EXPECT_FALSE(e->CheckedOutGet());
  e->Close(true);
}

}  // namespace
}  // namespace omnix::engine
