#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::participantscmd {
namespace {

using command::testing::TestEvent;
namespace pf = participant;

// The bytes of another event file: contest 7 "Other", participants with
// bibs 1 (contest 7), 2 and 3 and their names.
std::string SourceFile() {
  memdbtest::TempDir dir;
  const std::string path = dir.File("source.omnix");
  sqlite::SQLite maker;
  maker.filename = path;
  EXPECT_EQ(maker.Create(), nullptr);
  auto [e, err] = engine::NewOmnixFile(path, [](const errors::Error&) {});
  EXPECT_EQ(err, nullptr);
  model::Contest c;
  c.ID = 7;
  c.Name = "Other";
  EXPECT_EQ(e->Contests->InsertChange(0, c).err, nullptr);
  job::OmnixJob jb;
  const struct {
    int64_t bib, contest;
    const char* last;
    const char* first;
  } rows[] = {{1, 7, "Ames", "Al"}, {2, 0, "Bold", "Bea"}, {3, 0, "Cruz", "Cy"}};
  for (const auto& r : rows) {
    auto [pid, aerr] = e->Participants->Add(r.bib, r.contest, "src");
    EXPECT_EQ(aerr, nullptr);
    EXPECT_EQ(e->Participants->UpdateParticipant(pid,
                                                 {{pf::FldLastName, variant::RString(r.last)},
                                                  {pf::FldFirstName, variant::RString(r.first)}},
                                                 true, false, jb),
              nullptr);
  }
  e->Close(false);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImportOmnixTest : public ::testing::Test {
 protected:
  ImportOmnixTest() : cmd(*ev.e, ev.hub->Sync()) {}
  std::shared_ptr<const model::Participant> ByBib(int64_t bib) {
    auto [pid, ok] = ev.e->Participants->PIDByBib(bib);
    if (!ok) return nullptr;
    return ev.e->Participants->Get(pid).value;
  }
  TestEvent ev;
  Participants cmd;
};

TEST_F(ImportOmnixTest, ByBibCreatesAndUpdatesAndCopiesTheContest) {
  const std::string src = SourceFile();
  ASSERT_FALSE(src.empty());
  ev.AddParticipant(2);
  // The import's temporary folder goes into a folder of this test alone.
  memdbtest::TempDir tmp;
  const char* oldTmp = getenv("TMPDIR");
  const std::string restore = oldTmp ? oldTmp : "";
  setenv("TMPDIR", tmp.File("").c_str(), 1);
  auto [res, err] = cmd.ImportOmnix(src, "", "BIB", true, true, 0, 0, -1, -1, false, ev.jb);
  if (oldTmp) {
    setenv("TMPDIR", restore.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  // Nothing is left behind.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.File("")));
  EXPECT_EQ(res.Added, 2);
  EXPECT_EQ(res.Updated, 1);
  EXPECT_TRUE(res.PIDs.empty());
  ASSERT_TRUE(ByBib(1) && ByBib(2) && ByBib(3));
  EXPECT_EQ(ByBib(1)->Lastname, "Ames");
  EXPECT_EQ(ByBib(1)->Contest, 7);
  EXPECT_EQ(ByBib(2)->Firstname, "Bea");
  auto [contest, cerr] = ev.e->Contests->GetByID(7);
  ASSERT_EQ(cerr, nullptr);
  ASSERT_TRUE(contest);
  EXPECT_EQ(contest->Name(), "Other");
}

TEST_F(ImportOmnixTest, NamesAsIdentityFilterAndContestTarget) {
  const std::string src = SourceFile();
  // Without identity nothing matches; the filter keeps two of three, which
  // get bibs above the highest in use and contest 5.
  ev.AddParticipant(10);
  auto [res, err] = cmd.ImportOmnix(src, "[Bib]>=2", "", true, false, 0, 5, -1, -1, false, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(res.Added, 2);
  ASSERT_TRUE(ByBib(11) && ByBib(12));
  EXPECT_EQ(ByBib(11)->Lastname, "Bold");
  EXPECT_EQ(ByBib(12)->Contest, 5);
  // Matching by names (ignoring case) updates without creating.
  auto [res2, err2] =
      cmd.ImportOmnix(src, "", "Lastname,Firstname", false, true, 0, -1, -1, -1, false, ev.jb);
  ASSERT_EQ(err2, nullptr) << errors::Text(err2);
  EXPECT_EQ(res2.Added, 0);
  EXPECT_EQ(res2.Updated, 2);
  EXPECT_EQ(ByBib(12)->Contest, 0);  // the contest value copied alone
}

TEST_F(ImportOmnixTest, RefusesWhatIsNoEventFile) {
  auto [r1, e1] = cmd.ImportOmnix("", "", "", true, true, 0, 0, -1, -1, false, ev.jb);
  EXPECT_EQ(errors::Text(e1), "no file given");
  auto [r2, e2] =
      cmd.ImportOmnix("just some bytes", "", "", true, true, 0, 0, -1, -1, false, ev.jb);
  EXPECT_EQ(errors::Text(e2), "could not open file, error code 0");
  // A SQLite database that is no event file is refused before it is opened.
  memdbtest::TempDir dir;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("plain.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE x (a INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::ifstream in(dir.File("plain.db"), std::ios::binary);
  const std::string plain(std::istreambuf_iterator<char>(in), {});
  auto [r3, e3] = cmd.ImportOmnix(plain, "", "", true, true, 0, 0, -1, -1, false, ev.jb);
  EXPECT_EQ(errors::Text(e3), "could not open file, error code 0");
  EXPECT_EQ(ev.e->Participants->Count(), 0);
}

}  // namespace
}  // namespace omnix::participantscmd
