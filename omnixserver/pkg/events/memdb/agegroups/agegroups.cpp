#include "omnixserver/pkg/events/memdb/agegroups/agegroups.h"

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/general.h"
#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::agegroups {

namespace {

// What the matching rule filters by; empty texts and 0 do not restrict.
struct Criteria {
  std::string_view name = {};       // Name, ignoring case
  std::string_view nameShort = {};  // NameShort, ignoring case
  int64_t contest = 0;              // with contest age groups: the contest (0 or less: any)
  int64_t agSet = 0;                // the set, compared as given (negative values too)
  std::string_view sex = {};        // the sex, ignoring case; an age group without sex takes any
};

bool Match(const model::AgeGroup& g, const Criteria& c, bool contestAgeGroups) {
  if (!c.name.empty() && !helpers::EqualFold(c.name, g.Name)) return false;
  if (!c.nameShort.empty() && !helpers::EqualFold(c.nameShort, g.NameShort)) return false;
  if (c.agSet != 0 && c.agSet != g.AGSet) return false;
  if (!c.sex.empty() && !g.Sex.empty() && !helpers::EqualFold(c.sex, g.Sex)) return false;
  if (contestAgeGroups) return g.Contest != 0 && (c.contest <= 0 || c.contest == g.Contest);
  return g.Contest == 0;
}

// A calendar year for date::New; ages far beyond any calendar give a year at
// the end of the int range instead of an overflow.
int Year(int64_t y) {
  return static_cast<int>(
      std::clamp<int64_t>(y, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string NotFoundText(int64_t id) { return "age group " + std::to_string(id) + " not found"; }

}  // namespace

void SetDatesFromAges(model::AgeGroup& g, date::Date refDate) {
  const date::Date r1 = refDate.Add(1);
  g.DateEnd = date::New(Year(int64_t{refDate.Year()} - g.AgeFrom), refDate.Month(), refDate.Day());
  g.DateStart = date::New(Year(int64_t{r1.Year()} - g.AgeTo - 1), r1.Month(), r1.Day());
}

void SetAgesFromDates(model::AgeGroup& g, date::Date refDate) {
  g.AgeTo = helpers::CalcAge(refDate, g.DateStart);
  g.AgeFrom = helpers::CalcAge(refDate, g.DateEnd);
}

AgeGroups::AgeGroups(std::shared_ptr<database::Connection> db,
                     std::shared_ptr<gen::LogAugmentor> la,
                     std::shared_ptr<settings::Settings> settings,
                     std::shared_ptr<contests::Contests> contests)
    : ListTable(
          [db, la]() {
            return gen::LoadTable(
                *la, {.things = "age groups"}, [&] { return db->AgeGroupsLoad(); },
                [](std::shared_ptr<model::AgeGroup> g) { return AgeGroupPtr(std::move(g)); });
          },
          [](const AgeGroupPtr& g) { return g->ID; }, kCacheTime,
          [](const AgeGroupPtr& a, const AgeGroupPtr& b) {
            return std::tie(a->Contest, a->AGSet, a->OrderPos, a->ID) <
                   std::tie(b->Contest, b->AGSet, b->OrderPos, b->ID);
          }),
      db_(std::move(db)),
      la_(std::move(la)),
      settings_(std::move(settings)),
      contests_(std::move(contests)) {}

std::shared_ptr<AgeGroups> NewAgeGroups(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la,
                                        std::shared_ptr<settings::Settings> settings,
                                        std::shared_ptr<contests::Contests> contests) {
  return std::make_shared<AgeGroups>(std::move(db), std::move(la), std::move(settings),
                                     std::move(contests));
}

// ---- Settings and reference dates ------------------------------------------------

AgeGroups::modeSettings AgeGroups::readSettings() const {
  modeSettings s;
  s.mode = settings_->GetValueNoError("InputAgeGroupsBasedOn").toInt();
  s.contestAgeGroups = settings_->GetValueNoError("contestAgeGroups").toBool();
  s.eventDate = settings_->GetValueNoError("EventDate").toDate();
  s.fixedRefDate = settings_->GetValueNoError("AgeGroupsReferenceDate").toDate();
  return s;
}

int64_t AgeGroups::contestDateOffset(int64_t contestID) const {
  if (contestID <= 0) return 0;
  auto [c, err] = contests_->GetByID(contestID);
  if (err) return 0;
  return std::max<int64_t>(c->Day(), 1) - 1;
}

date::Date AgeGroups::refDate(const modeSettings& s, int64_t contestID) const {
  switch (s.mode) {
    case 3:
      return s.fixedRefDate;
    case 5:
      return s.eventDate;
    default:
      break;
  }
  // Contest days are small counts, well inside the day type.
  const date::Date b = s.eventDate.Add(static_cast<int32_t>(
      std::min<int64_t>(contestDateOffset(contestID), std::numeric_limits<int32_t>::max())));
  switch (s.mode) {
    case 2:
      return date::New(b.Year(), 12, 31);
    case 4:
      return date::New(b.Year() - 1, 12, 31);
    default:
      return b;
  }
}

// ---- Reads -----------------------------------------------------------------------

FindResult AgeGroups::Find(std::string_view sex, date::Date dateOfBirth, int64_t contestID,
                           int64_t agSet) {
  FindResult out;
  if (dateOfBirth.IsZero()) return out;
  const modeSettings s = readSettings();
  // The age counts at the participant's own contest day even when the age
  // groups are the same for all contests.
  const int age = s.ageMode() ? helpers::CalcAge(refDate(s, contestID), dateOfBirth) : 0;
  const Criteria c{.contest = contestID, .agSet = agSet, .sex = sex};
  out.err = list_->Read([&](auto& r) {
    auto [g, ok] = r.Find([&](const AgeGroupPtr& g) {
      if (!Match(*g, c, s.contestAgeGroups)) return false;
      if (s.ageMode()) return g->AgeFrom <= age && age <= g->AgeTo;
      const int32_t dob = dateOfBirth.DaysSinceEpoch();
      return g->DateStart.DaysSinceEpoch() <= dob && dob <= g->DateEnd.DaysSinceEpoch();
    });
    if (ok) {
      out.ID = g->ID;
      out.found = true;
    }
    return errors::Error();
  });
  return out;
}

errors::Result<AgeGroupPtr> AgeGroups::FindByName(std::string_view name, int64_t contest) {
  const bool contestAgeGroups = settings_->GetValueNoError("contestAgeGroups").toBool();
  if (!contestAgeGroups) {
    contest = 0;
  } else if (contest == 0) {
    return {nullptr, errors::New("contest age groups are enabled, but no contest ID given",
                                 errors::ErrNo(gen::kErrNoBadRequest), *la_)};
  }
  AgeGroupPtr out;
  errors::Error err = list_->Read([&](auto& r) {
    auto [g, ok] = r.Find([&](const AgeGroupPtr& g) {
      return (contest <= 0 || contest == g->Contest) &&
             (helpers::EqualFold(name, g->Name) || helpers::EqualFold(name, g->NameShort));
    });
    if (!ok) {
      return gen::NotFound("age group \"" + std::string(name) + "\" not found", gen::kErrNoNotFound,
                           *la_);
    }
    out = std::move(g);
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<AgeGroupPtr> AgeGroups::GetByID(int64_t id) {
  return getByKey(id, *la_, NotFoundText);
}

errors::Result<std::vector<AgeGroupPtr>> AgeGroups::GetByIDs(const std::vector<int64_t>& ids) {
  std::vector<AgeGroupPtr> out;
  errors::Error err = list_->Read([&](auto& r) {
    out.reserve(ids.size());
    for (int64_t id : ids) out.push_back(r.GetByPK(id).first);
    return errors::Error();
  });
  if (err) out.clear();
  return {std::move(out), err};
}

errors::Result<std::vector<AgeGroupPtr>> AgeGroups::Get(int64_t contestID, int64_t agSet,
                                                        std::string_view name,
                                                        bool generatePerContest) {
  const modeSettings s = readSettings();
  const Criteria c{.name = name, .contest = contestID, .agSet = agSet};
  std::vector<AgeGroupPtr> out;
  errors::Error err = list_->Read([&](auto& r) {
    out = r.Filter([&](const AgeGroupPtr& g) { return Match(*g, c, s.contestAgeGroups); });
    return errors::Error();
  });
  if (err) return {{}, err};

  if (generatePerContest && !s.contestAgeGroups && s.contestDateDependent()) {
    auto [all, cerr] = contests_->Get();
    if (cerr) return {{}, errors::Wrap(cerr, errors::Msg("could not load contests"))};
    const bool laterDays = std::any_of(all.begin(), all.end(),
                                       [](const contests::ContestPtr& k) { return k->Day() >= 2; });
    if (laterDays) {
      std::vector<AgeGroupPtr> copies;
      copies.reserve(out.size() * all.size());
      for (const AgeGroupPtr& g : out) {
        for (const contests::ContestPtr& k : all) {
          auto copy = std::make_shared<model::AgeGroup>(*g);
          copy->Contest = k->ID();
          copies.push_back(std::move(copy));
        }
      }
      out = std::move(copies);
    }
  }

  if (s.ageMode()) {
    // Copies made for this call: the held records keep the dates they were
    // saved with.
    for (AgeGroupPtr& g : out) {
      auto copy = std::make_shared<model::AgeGroup>(*g);
      SetDatesFromAges(*copy, refDate(s, copy->Contest));
      g = std::move(copy);
    }
  }
  return {std::move(out), nullptr};
}

// ---- Writes ----------------------------------------------------------------------

errors::Result<std::vector<int64_t>> AgeGroups::InsertChange(
    const std::vector<model::AgeGroup>& groups) {
  const modeSettings s = readSettings();
  return saveRecords(
      groups,
      [&](model::AgeGroup& g) {
        const date::Date ref = refDate(s, g.Contest);
        if (s.ageMode()) {
          SetDatesFromAges(g, ref);
        } else {
          SetAgesFromDates(g, ref);
        }
        return db_->AgeGroupCreateOrUpdate(g);
      },
      [](model::AgeGroup&& g) { return std::make_shared<const model::AgeGroup>(std::move(g)); },
      "could not save age group");
}

errors::Error AgeGroups::Delete(int64_t id, int64_t contest, int64_t agSet) {
  return list_->Write([&](auto& w) {
    const auto selected = w.Filter([&](const AgeGroupPtr& g) {
      return (contest <= 0 || g->Contest == contest) && (agSet <= 0 || g->AGSet == agSet) &&
             (id <= 0 || g->ID == id);
    });
    for (const AgeGroupPtr& g : selected) {
      if (errors::Error err = db_->AgeGroupDelete(g->ID)) {
        return errors::Wrap(
            err, errors::Msgf("could not delete one ore more age groups for filter id %d "
                              "contest %d AGSet %d",
                              id, contest, agSet));
      }
      w.RemovePK(g->ID);
    }
    return errors::Error();
  });
}

errors::Error AgeGroups::OnContestIDChanged(int64_t oldID, int64_t newID) {
  if (errors::Error err = db_->AgeGroupChangeContestID(oldID, newID)) return err;
  // An unloaded table reads the moved rows when it is next used.
  if (!list_->IsLoaded()) return nullptr;
  return list_->Write([&](auto& w) {
    for (const AgeGroupPtr& g :
         w.Filter([&](const AgeGroupPtr& g) { return g->Contest == oldID; })) {
      auto copy = std::make_shared<model::AgeGroup>(*g);
      copy->Contest = newID;
      w.AddOrUpdate(std::move(copy));
    }
    return errors::Error();
  });
}

errors::Error AgeGroups::OnContestDeleted(int64_t contestID) {
  // The file's age group rows have no foreign key to their contest, so
  // nothing else removes them.
  return list_->Write([&](auto& w) {
    for (const AgeGroupPtr& g :
         w.Filter([&](const AgeGroupPtr& g) { return g->Contest == contestID; })) {
      if (errors::Error err = db_->AgeGroupDelete(g->ID)) return err;
      w.RemovePK(g->ID);
    }
    return errors::Error();
  });
}

}  // namespace omnix::agegroups
