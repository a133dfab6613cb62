#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::participantscmd {
namespace {

using command::testing::TestEvent;
namespace pf = participant;

class SearchTest : public ::testing::Test {
 protected:
  SearchTest() : cmd(*ev.e, ev.hub->Sync()) {}

  // Added in a write job, so that the value indexes follow.
  gen::PartID Add(int64_t bib, std::string first, std::string last, std::string club = "") {
    gen::PartID pid = 0;
    EXPECT_EQ(ev.hub->Sync().WriteJob(
                  false, ev.jb,
                  [&]() -> errors::Error {
                    pid = ev.AddParticipant(bib);
                    participants::FieldChanges ch{{pf::FldFirstName, variant::RString(first)},
                                                  {pf::FldLastName, variant::RString(last)},
                                                  {pf::FldClub, variant::RString(club)}};
                    return ev.e->Participants->UpdateParticipant(pid, ch, true, false, ev.jb);
                  }),
              nullptr);
    return pid;
  }

  // The bibs that the search answers, in answer order; -1 alone for none.
  std::vector<int64_t> Bibs(std::vector<std::string> terms) {
    std::vector<std::string> ret = {"Bib"};
    auto [rows, err] = cmd.Search(terms, ret);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    if (!rows) return {-1};
    std::vector<int64_t> out;
    for (const auto& r : *rows) out.push_back(variant::ToInt(r.at(0)));
    return out;
  }

  TestEvent ev;
  Participants cmd;
};

TEST_F(SearchTest, RanksWholeAndPrefixMatchesAndNumbersOnlyWhenEqual) {
  Add(1, "Anna", "Schmidt");
  Add(2, "Annabel", "Meier");
  Add(3, "Marianna", "Xaver");  // contains the term, but no field begins with "an"
  EXPECT_EQ(Bibs({"anna"}), (std::vector<int64_t>{1, 2}));

  Add(12, "Hans", "Müller");
  Add(512, "Jörg", "Müller");
  Add(123, "Otto", "Zwölf");
  // Both Müllers pass the pre-selection; the bib 512 is a number that is not
  // 12, so only bib 12 is found.
  EXPECT_EQ(Bibs({"Müller", "12"}), (std::vector<int64_t>{12}));
  // Accents are folded on both sides.
  EXPECT_EQ(Bibs({"muller", "jorg"}), (std::vector<int64_t>{512}));
  // The term 12 as a whole number matches only the equal bib (ID 12 is not
  // there: record IDs are 1 to 6 here); bib 123 is passed over.
  EXPECT_EQ(Bibs({"12"}), (std::vector<int64_t>{12}));
  // No match at all is no list.
  EXPECT_EQ(Bibs({"zz"}), (std::vector<int64_t>{-1}));
  EXPECT_EQ(Bibs({"anna", "müller"}), (std::vector<int64_t>{-1}));
}

TEST_F(SearchTest, OneCharacterKeyAndTheLimitOfTwentyRows) {
  // 25 participants named alike: only 20 come back, ties by number.
  for (int i = 1; i <= 25; i++) Add(100 + i, "Eve", "Lang");
  // Three of them rank higher: their club equals the second term.
  for (int bib : {120, 124, 125}) {
    auto [pid, ok] = ev.e->Participants->PIDByBib(bib);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ev.e->Participants->UpdateParticipant(pid, {{pf::FldClub, variant::RString("Lang")}},
                                                    true, false, ev.jb),
              nullptr);
  }
  std::vector<int64_t> got = Bibs({"lang", "lang"});
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(std::vector<int64_t>(got.begin(), got.begin() + 4),
            (std::vector<int64_t>{120, 124, 125, 101}));
  EXPECT_EQ(got.back(), 117);
  // A one-character first term pre-selects only one-character values.
  Add(7, "E", "Kurz");
  EXPECT_EQ(Bibs({"e"}), (std::vector<int64_t>{7}));
}

TEST_F(SearchTest, ReturnFieldsFormTheRows) {
  Add(5, "Paul", "Pott", "TV Ost");
  std::vector<std::string> terms = {"pott"};
  std::vector<std::string> ret = {"Bib", "LastName", "[Bib]*2"};
  auto [rows, err] = cmd.Search(terms, ret);
  ASSERT_EQ(err, nullptr);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(variant::ToInt((*rows)[0][0]), 5);
  EXPECT_EQ(variant::ToString((*rows)[0][1]), "Pott");
  EXPECT_EQ(variant::ToInt((*rows)[0][2]), 10);
}

TEST_F(SearchTest, FrequentClubsCountArchiveAndEvent) {
  Add(1, "A", "A", "LG Nord");
  Add(2, "B", "B", "LG Nord");
  Add(3, "C", "C", "lg nord");  // another spelling is another club
  Add(4, "D", "D", "SC Süd");
  Add(5, "E", "E", "");
  cmd.SetArchiveClubs([](std::string_view wc) -> errors::Result<std::map<std::string, int64_t>> {
    std::map<std::string, int64_t> m{{"SC Süd", 3}, {"TSV West", 1}};
    if (!wc.empty())
      std::erase_if(m, [&](const auto& kv) {
        return helpers::ToLower(kv.first).find(wc) == std::string::npos;
      });
    return {m, nullptr};
  });
  auto [all, err] = cmd.FrequentClubs("", 0);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(all, (std::vector<std::string>{"SC Süd", "LG Nord", "TSV West", "lg nord"}));
  auto [some, err2] = cmd.FrequentClubs("NORD", 1);
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(some, (std::vector<std::string>{"LG Nord"}));

  cmd.SetArchiveClubs([](std::string_view) -> errors::Result<std::map<std::string, int64_t>> {
    return {{}, errors::New("archive broken")};
  });
  auto [none, err3] = cmd.FrequentClubs("", 0);
  EXPECT_EQ(errors::Text(err3), "archive broken");
}

}  // namespace
}  // namespace omnix::participantscmd
