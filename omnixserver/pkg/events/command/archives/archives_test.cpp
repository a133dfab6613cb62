#include "omnixserver/pkg/events/command/archives/archives.h"

#include <gtest/gtest.h>

#include <string>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::archives {
namespace {

using command::testing::TestEvent;

// A participant with names, birth date and registration number; its number.
gen::PartID addPerson(TestEvent& ev, int64_t bib, std::string last, std::string first,
                      date::Date dob, std::string regNo = "", std::string club = "") {
  auto [rec, err] = ev.e->Participants->NewParticipantModel();
  EXPECT_EQ(err, nullptr);
  rec->Bib = bib;
  rec->Lastname = std::move(last);
  rec->Firstname = std::move(first);
  rec->DateOfBirth = dob;
  rec->RegNo = std::move(regNo);
  rec->Club = std::move(club);
  auto [pid, aerr] = ev.e->Participants->AddModel(rec);
  EXPECT_EQ(aerr, nullptr) << errors::Text(aerr);
  return pid;
}

Participant person(int64_t id, std::string last, std::string first, int year,
                   std::string regNo = "", std::string club = "") {
  Participant p;
  p.ID = id;
  p.Lastname = std::move(last);
  p.Firstname = std::move(first);
  p.DateOfBirth = date::New(year, 5, 1);
  p.RegNo = std::move(regNo);
  p.Club = std::move(club);
  return p;
}

std::string archiveJSON(const Archive& a) {
  auto [text, err] = json::Marshal(a);
  EXPECT_EQ(err, nullptr);
  return text;
}

TEST(ArchivesTest, NewRegNoFromParticipantsAndArchive) {
  TestEvent ev;
  Archives ar(*ev.e, ev.hub->Sync());
  addPerson(ev, 1, "A", "a", date::New(1990, 1, 1), "120");
  Archive a;
  a.Participants = {person(1, "X", "x", 1980, "300"), person(2, "Y", "y", 1981, "0300x")};
  ASSERT_EQ(ar.Import(archiveJSON(a), ev.jb), nullptr);
  auto [n, err] = ar.CreateNewRegNo();
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(n, 301);

  // Registration numbers that are no whole numbers anywhere: 1.
  TestEvent ev2;
  Archives ar2(*ev2.e, ev2.hub->Sync());
  addPerson(ev2, 1, "A", "a", date::New(1990, 1, 1), "A12");
  Archive b;
  b.Participants = {person(1, "X", "x", 1980, "B7")};
  ASSERT_EQ(ar2.Import(archiveJSON(b), ev2.jb), nullptr);
  EXPECT_EQ(ar2.CreateNewRegNo().value, 1);
}

TEST(ArchivesTest, MatchesByPrefix) {
  TestEvent ev;
  Archives ar(*ev.e, ev.hub->Sync());
  Archive a;
  a.Participants = {person(1, "Müller", "Anna", 1980), person(2, "MÜLLER", "Bernd", 1981),
                    person(3, "Müllerson", "Bea", 1982), person(4, "Meier", "Carl", 1983)};
  for (int i = 0; i < 10; ++i) a.Participants.push_back(person(10 + i, "Schmidt", "S", 1990));
  ASSERT_EQ(ar.Import(archiveJSON(a), ev.jb), nullptr);

  struct Case {
    std::string prefix;
    int64_t max;
    std::vector<int64_t> ids;
  } cases[] = {
      {"mü", 0, {1, 2, 3}},         {"müller, b", 0, {2}},
      {"MÜLLER, A", 0, {1}},        {"schmidt", 0, {10, 11, 12, 13, 14, 15, 16, 17}},
      {"schmidt", 3, {10, 11, 12}}, {"meier, carlos", 0, {}},
  };
  for (const Case& c : cases) {
    auto [m, err] = ar.GetMatches(c.prefix, c.max);
    ASSERT_EQ(err, nullptr);
    std::vector<int64_t> ids;
    for (const Match& x : m) ids.push_back(x.ID);
    EXPECT_EQ(ids, c.ids) << c.prefix;
  }
  auto [m, err] = ar.GetMatches("meier", 0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].Year, 1983);
  EXPECT_EQ(m[0].FirstName, "Carl");
}

TEST(ArchivesTest, EntryByIDAndRegNo) {
  TestEvent ev;
  Archives ar(*ev.e, ev.hub->Sync());
  Archive a;
  a.Participants = {person(1, "A", "a", 1980, "77"), person(2, "B", "b", 1981, "78")};
  ASSERT_EQ(ar.Import(archiveJSON(a), ev.jb), nullptr);
  EXPECT_EQ(ar.GetEntry(2, "").value.Lastname, "B");
  EXPECT_EQ(ar.GetEntry(0, "77").value.ID, 1);
  EXPECT_EQ(ar.GetEntry(1, "77").value.ID, 1);
  auto [none, err] = ar.GetEntry(2, "77");
  EXPECT_EQ(errors::Text(err), "entry not found");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_EQ(errors::Text(ar.GetEntry(0, "077").err), "entry not found");
  auto [x, err2] = ar.GetEntry(0, "");
  EXPECT_EQ(errors::Text(err2), "no id or regNo given");
}

TEST(ArchivesTest, WriteDataAndParticipations) {
  TestEvent ev;
  ev.SetSetting("eventname", variant::RString("City Run"));
  Archives ar(*ev.e, ev.hub->Sync());
  // Two participants with the same names but for case and the same birth
  // year become one person; the later one wins.
  addPerson(ev, 5, "Smith", "Jo", date::New(1990, 3, 1), "11", "Club A");
  gen::PartID second = addPerson(ev, 6, "SMITH", "jo", date::New(1990, 7, 9), "12", "Club B");
  gen::PartID other = addPerson(ev, 7, "Lee", "Kim", date::New(1985, 1, 1), "", "Club B");
  const int64_t before = ev.e->ModJobIDs->GetMIDGeneral();
  ASSERT_EQ(ar.WriteData(ev.jb), nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before + 1);
  EXPECT_EQ(variant::ToInt(ev.e->Settings->GetValueNoError("ArchivesExists")), 2);

  auto [entry, err] = ar.GetEntry(0, "12");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(entry.Lastname, "SMITH");
  EXPECT_EQ(entry.Club, "Club B");
  ASSERT_EQ(entry.Participations.size(), 1u);
  EXPECT_EQ(entry.Participations[0].Bib, 6);
  EXPECT_EQ(entry.Participations[0].TotRank, 0);  // no rank: left out
  auto [all, derr] = ar.Download();
  EXPECT_EQ(all.find("TotRank"), std::string::npos) << all;
  EXPECT_NE(all.find("\"Name\":\"City Run\""), std::string::npos) << all;

  // Writing twice changes no participation count.
  ASSERT_EQ(ar.WriteData(ev.jb), nullptr);
  auto [again, err2] = ar.GetEntry(entry.ID, "");
  EXPECT_EQ(again.Participations.size(), 1u);

  auto [parts, perr] = ar.GetParticipations(second);
  ASSERT_EQ(perr, nullptr);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].EventName, "City Run");
  EXPECT_EQ(parts[0].Bib, 6);
  EXPECT_EQ(ar.GetParticipations(other).value.size(), 1u);

  auto [clubs, cerr] = ar.FrequentClubs("club b");
  EXPECT_EQ(clubs, (std::map<std::string, int64_t>{{"Club B", 2}}));
}

TEST(ArchivesTest, ImportOfInvalidJSONChangesNothing) {
  TestEvent ev;
  Archives ar(*ev.e, ev.hub->Sync());
  Archive a;
  a.Participants = {person(1, "A", "a", 1980)};
  ASSERT_EQ(ar.Import(archiveJSON(a), ev.jb), nullptr);
  const std::string stored =
      variant::ToString(ev.e->Settings->GetValueNoError("ArchivesFileContent"));
  const int64_t before = ev.e->ModJobIDs->GetMIDGeneral();
  errors::Error err = ar.Import("{not json", ev.jb);
  EXPECT_EQ(errors::Text(err), "no valid archiv file");
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before);
  EXPECT_EQ(variant::ToString(ev.e->Settings->GetValueNoError("ArchivesFileContent")), stored);
  EXPECT_EQ(ar.GetMatches("a", 0).value.size(), 1u);
}

TEST(ArchivesTest, RemoveThenEmpty) {
  TestEvent ev;
  Archives ar(*ev.e, ev.hub->Sync());
  Archive a;
  a.Participants = {person(1, "A", "a", 1980)};
  ASSERT_EQ(ar.Import(archiveJSON(a), ev.jb), nullptr);
  ASSERT_EQ(ar.Remove(ev.jb), nullptr);
  EXPECT_EQ(ar.Download().value, "null");
  EXPECT_TRUE(ar.GetMatches("a", 0).value.empty());
  EXPECT_EQ(variant::ToInt(ev.e->Settings->GetValueNoError("ArchivesExists")), 0);
  EXPECT_TRUE(variant::IsEmpty(ev.e->Settings->GetValueNoError("ArchivesFileContent")));
  // Loaded again: an empty archive.
  Archives again(*ev.e, ev.hub->Sync());
  EXPECT_EQ(again.Download().value, "{\"Participants\":null,\"Events\":null}");
  ASSERT_EQ(ar.Create(ev.jb), nullptr);
  EXPECT_EQ(ar.Download().value, "{\"Participants\":null,\"Events\":null}");
}

TEST(ArchivesTest, StoredContentThatIsNoArchiveReadsEmpty) {
  TestEvent ev;
  ev.SetSetting("ArchivesFileContent", variant::RString("garbage"));
  Archives ar(*ev.e, ev.hub->Sync());
  EXPECT_TRUE(ar.GetMatches("a", 0).value.empty());
  EXPECT_EQ(ar.CreateNewRegNo().value, 1);
}

TEST(ArchivesTest, TheHubCarriesTheArchive) {
  TestEvent ev;
  ASSERT_NE(ev.hub->Archives(), nullptr);
  ASSERT_NE(ev.hub->Chat(), nullptr);
  ASSERT_EQ(ev.hub->Archives()->Create(ev.jb), nullptr);
  EXPECT_TRUE(ev.hub->Archives()->IsLoaded());
}

}  // namespace
}  // namespace omnix::archives
