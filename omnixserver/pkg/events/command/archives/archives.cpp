#include "omnixserver/pkg/events/command/archives/archives.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "lib/helpers/unicode.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::archives {

namespace {

constexpr std::string_view kContentSetting = "ArchivesFileContent";
constexpr std::string_view kExistsSetting = "ArchivesExists";
// "ArchivesExists" after a save.
constexpr int64_t kArchiveSaved = 2;

// The fields written per participant, in this order, then the custom fields.
const std::vector<std::string>& baseFields() {
  static const std::vector<std::string> f = {
      "ID",        "Transponder1", "Transponder2", "RegNo",   "Title", "Language",  "LastName",
      "FirstName", "Sex",          "DateOfBirth",  "Street",  "ZIP",   "State2",    "City",
      "Country",   "Nation",       "Club",         "License", "Phone", "CellPhone", "Email",
      "Bib",       "Contest",      "Time",         "Rank1",   "Rank2", "Rank3"};
  return f;
}
enum Col {
  cID,
  cTransponder1,
  cTransponder2,
  cRegNo,
  cTitle,
  cLanguage,
  cLastName,
  cFirstName,
  cSex,
  cDateOfBirth,
  cStreet,
  cZIP,
  cState2,
  cCity,
  cCountry,
  cNation,
  cClub,
  cLicense,
  cPhone,
  cCellPhone,
  cEmail,
  cBib,
  cContest,
  cTime,
  cRank1,
  cRank2,
  cRank3,
  cCount
};

int64_t wholeNumber(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

bool equalFold(std::string_view a, std::string_view b) {
  return helpers::ToLower(a) == helpers::ToLower(b);
}

date::Date dateOrZeroVB(const variant::Variant& v) {
  if (variant::IsEmpty(v)) return date::ZeroDateVB;
  return variant::ToDate(v);
}

}  // namespace

Participant* FindParticipant(Archive& a, const std::string& lastName, const std::string& firstName,
                             date::Date dob) {
  for (Participant& p : a.Participants) {
    if (equalFold(p.Lastname, lastName) && equalFold(p.Firstname, firstName) &&
        p.DateOfBirth.Year() == dob.Year()) {
      return &p;
    }
  }
  return nullptr;
}

int64_t MaxRegNo(const Archive& a) {
  int64_t m = 0;
  for (const Participant& p : a.Participants) m = std::max(m, wholeNumber(p.RegNo));
  return m;
}

Archives::Archives(engine::Engine& e, jobsync::Sync& sync, std::chrono::nanoseconds cacheTime)
    : e_(e), sync_(sync), item_([this] { return loader(); }, cacheTime) {}

errors::Result<Archives::ArchivePtr> Archives::loader() {
  auto [v, err] = e_.Settings->GetValue(kContentSetting);
  if (err) return {nullptr, err};
  auto a = std::make_shared<Archive>();
  // Content that is no archive reads as an empty one; it stays stored until
  // the next save replaces it.
  if (json::Unmarshal(variant::ToString(v), *a)) *a = Archive{};
  return {a, nullptr};
}

errors::Error Archives::saveArchive(const Archive* a) {
  if (a) {
    auto [text, err] = json::Marshal(*a);
    if (err) return err;
    if (errors::Error serr =
            e_.Settings->SaveValue(kExistsSetting, variant::RInt(kArchiveSaved), 0, 0).err) {
      return serr;
    }
    return e_.Settings->SaveValue(kContentSetting, variant::RString(text), 0, 0).err;
  }
  if (errors::Error serr = e_.Settings->SaveValue(kExistsSetting, variant::RInt(0), 0, 0).err) {
    return serr;
  }
  errors::Error derr = e_.Settings->Delete(kContentSetting, 0, 0);
  // Nothing stored is what removing wants.
  if (derr && errors::No(derr) == -400) return nullptr;
  return derr;
}

errors::Result<int64_t> Archives::CreateNewRegNo() {
  int64_t result = 0;
  errors::Error err = item_.Read([&](const ArchivePtr& a) -> errors::Error {
    auto [m1, merr] = e_.Participants->MaxRegNo();
    if (merr) return merr;
    int64_t m2 = a ? MaxRegNo(*a) : 0;
    result = std::max(m1, m2) + 1;
    return nullptr;
  });
  return {result, err};
}

errors::Result<std::vector<Match>> Archives::GetMatches(const std::string& prefix,
                                                        int64_t maxNumber) {
  if (maxNumber <= 0) maxNumber = kDefaultMatches;
  const std::string lower = helpers::ToLower(prefix);
  std::vector<Match> out;
  errors::Error err = item_.Read([&](const ArchivePtr& a) -> errors::Error {
    if (!a) return nullptr;
    for (const Participant& p : a->Participants) {
      std::string text = p.Lastname + ", " + p.Firstname;
      if (text.size() < lower.size()) continue;
      if (helpers::ToLower(std::string_view(text).substr(0, lower.size())) != lower) continue;
      out.push_back({p.ID, p.Firstname, p.Lastname, p.DateOfBirth.Year()});
      if (static_cast<int64_t>(out.size()) >= maxNumber) break;
    }
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

errors::Result<Participant> Archives::GetEntry(int64_t id, const std::string& regNo) {
  if (id == 0 && regNo.empty()) {
    return {{}, errors::New("no id or regNo given", errors::ErrNo{-400})};
  }
  Participant found;
  bool ok = false;
  errors::Error err = item_.Read([&](const ArchivePtr& a) -> errors::Error {
    if (!a) return nullptr;
    for (const Participant& p : a->Participants) {
      if ((regNo.empty() || regNo == p.RegNo) && (id == 0 || id == p.ID)) {
        found = p;
        ok = true;
        break;
      }
    }
    return nullptr;
  });
  if (err) return {{}, err};
  if (!ok) return {{}, errors::New("entry not found", errors::ErrNo{-400})};
  return {std::move(found), nullptr};
}

errors::Result<std::vector<ParticipationExt>> Archives::GetParticipations(gen::PartID pid) {
  auto [p, perr] = e_.Participants->ParticipantByPID(pid);
  if (perr) return {{}, perr};
  std::vector<ParticipationExt> out;
  errors::Error err = item_.Read([&](const ArchivePtr& a) -> errors::Error {
    if (!a) return nullptr;
    Participant* person = FindParticipant(*a, p->Lastname(), p->Firstname(), p->DateOfBirth());
    if (!person) return nullptr;
    for (const Participation& pa : person->Participations) {
      ParticipationExt x;
      x.FinalTime = pa.Time;
      x.TotRank = pa.TotRank;
      x.MFRank = pa.MFRank;
      x.AGRank = pa.AGRank;
      x.Bib = pa.Bib;
      for (const Event& ev : a->Events) {
        if (ev.ID != pa.Event) continue;
        x.EventName = ev.Name;
        x.EventDate = ev.Date;
        for (const Contest& c : ev.Contests) {
          if (c.ID == pa.Contest) {
            x.ContestName = c.Name;
            break;
          }
        }
        break;
      }
      out.push_back(std::move(x));
    }
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

errors::Result<std::string> Archives::Download() {
  std::string out;
  errors::Error err = item_.Read([&](const ArchivePtr& a) -> errors::Error {
    if (!a) {
      out = "null";
      return nullptr;
    }
    auto [text, merr] = json::Marshal(*a);
    out = std::move(text);
    return merr;
  });
  if (err) return {"", err};
  return {std::move(out), nullptr};
}

errors::Result<std::map<std::string, int64_t>> Archives::FrequentClubs(
    const std::string& wildcard) {
  const std::string lower = helpers::ToLower(wildcard);
  std::map<std::string, int64_t> out;
  errors::Error err = item_.Read([&](const ArchivePtr& a) -> errors::Error {
    if (!a) return nullptr;
    for (const Participant& p : a->Participants) {
      if (p.Club.empty()) continue;
      if (helpers::ToLower(p.Club).find(lower) == std::string::npos) continue;
      ++out[p.Club];
    }
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

errors::Error Archives::Create(const job::OmnixJob& jb) {
  return item_.Write([&](const ArchivePtr& held) -> errors::Result<ArchivePtr> {
    auto fresh = std::make_shared<Archive>();
    errors::Error err = sync_.WriteJob(true, jb, [&] { return saveArchive(fresh.get()); });
    if (err) return {held, err};
    return {fresh, nullptr};
  });
}

errors::Error Archives::Remove(const job::OmnixJob& jb) {
  return item_.Write([&](const ArchivePtr& held) -> errors::Result<ArchivePtr> {
    errors::Error err = sync_.WriteJob(true, jb, [&] { return saveArchive(nullptr); });
    if (err) return {held, err};
    return {nullptr, nullptr};
  });
}

errors::Error Archives::Import(const std::string& data, const job::OmnixJob& jb) {
  auto parsed = std::make_shared<Archive>();
  if (json::Unmarshal(data, *parsed)) return errors::New("no valid archiv file");
  return item_.Write([&](const ArchivePtr& held) -> errors::Result<ArchivePtr> {
    errors::Error err = sync_.WriteJob(true, jb, [&] { return saveArchive(parsed.get()); });
    if (err) return {held, err};
    return {parsed, nullptr};
  });
}

errors::Error Archives::WriteData(const job::OmnixJob& jb) {
  return item_.Write([&](const ArchivePtr& held) -> errors::Result<ArchivePtr> {
    ArchivePtr a = held ? held : std::make_shared<Archive>();
    const std::string eventID = e_.Settings->EventID();

    // This event's entry, with its name, date and contests.
    Event* ev = nullptr;
    for (Event& x : a->Events) {
      if (x.ID == eventID) {
        ev = &x;
        break;
      }
    }
    if (!ev) {
      a->Events.push_back(Event{eventID, "", date::Date(), {}});
      ev = &a->Events.back();
    }
    auto [name, nerr] = e_.Settings->GetValue("eventname");
    if (nerr) return {a, nerr};
    ev->Name = variant::ToString(name);
    auto [dateV, derr] = e_.Settings->GetValue("eventdate");
    if (derr) return {a, derr};
    ev->Date = dateOrZeroVB(dateV);
    auto [contests, cerr] = e_.Contests->Get();
    if (cerr) return {a, cerr};
    for (const auto& c : contests) {
      auto it = std::find_if(ev->Contests.begin(), ev->Contests.end(),
                             [&](const Contest& x) { return x.ID == c->ID(); });
      if (it == ev->Contests.end()) {
        ev->Contests.push_back({c->ID(), c->Name()});
      } else {
        it->Name = c->Name();
      }
    }

    // Every field of every participant in one column-wise evaluation.
    auto [custom, ferr] = e_.CustomFields->GetNames();
    if (ferr) return {a, ferr};
    std::vector<std::string> columns = baseFields();
    columns.insert(columns.end(), custom.begin(), custom.end());
    const gen::PartIDList pids = e_.PartIDs()->AllPIDs();
    std::vector<variant::RList> values = e_.Fields->MultiEvalArray(pids, columns, {}, nullptr);
    auto at = [&](size_t col, size_t row) -> variant::Variant {
      if (col >= values.size() || static_cast<int64_t>(row) >= values[col].Len()) {
        return variant::Variant();
      }
      return values[col].Item(static_cast<int64_t>(row));
    };
    auto text = [&](size_t col, size_t row) { return variant::ToString(at(col, row)); };
    auto whole = [&](size_t col, size_t row) { return variant::ToInt(at(col, row)); };
    auto rank = [&](size_t col, size_t row) { return std::max<int64_t>(0, whole(col, row)); };

    int64_t maxID = 0;
    for (const Participant& p : a->Participants) maxID = std::max(maxID, p.ID);
    const size_t rows = values.empty() ? 0 : static_cast<size_t>(values[cID].Len());
    for (size_t r = 0; r < rows; ++r) {
      const std::string ln = text(cLastName, r), fn = text(cFirstName, r);
      const date::Date dob = dateOrZeroVB(at(cDateOfBirth, r));
      Participant* p = FindParticipant(*a, ln, fn, dob);
      if (!p) {
        a->Participants.push_back(Participant{});
        p = &a->Participants.back();
        p->ID = ++maxID;
      }
      p->Transponder1 = text(cTransponder1, r);
      p->Transponder2 = text(cTransponder2, r);
      p->RegNo = text(cRegNo, r);
      p->Title = text(cTitle, r);
      p->Language = text(cLanguage, r);
      p->Lastname = ln;
      p->Firstname = fn;
      p->Sex = text(cSex, r);
      p->DateOfBirth = dob;
      p->Street = text(cStreet, r);
      p->ZIP = text(cZIP, r);
      p->State = text(cState2, r);
      p->City = text(cCity, r);
      p->Country = whole(cCountry, r);
      p->Nation = whole(cNation, r);
      p->Club = text(cClub, r);
      p->License = text(cLicense, r);
      p->Phone = text(cPhone, r);
      p->CellPhone = text(cCellPhone, r);
      p->Email = text(cEmail, r);
      for (size_t i = 0; i < custom.size(); ++i) {
        auto [js, jerr] = at(cCount + i, r).MarshalJSON();
        auto [raw, rerr] = json::RawJSON::Parse(jerr ? "null" : js);
        p->AddFields[custom[i]] = rerr ? json::RawJSON::Parse("null").value : raw;
      }
      auto it = std::find_if(p->Participations.begin(), p->Participations.end(),
                             [&](const Participation& x) { return x.Event == eventID; });
      Participation* pa;
      if (it == p->Participations.end()) {
        p->Participations.push_back(Participation{});
        pa = &p->Participations.back();
        pa->Event = eventID;
      } else {
        pa = &*it;
      }
      pa->Bib = whole(cBib, r);
      pa->Contest = whole(cContest, r);
      pa->Time = text(cTime, r);
      pa->TotRank = rank(cRank1, r);
      pa->MFRank = rank(cRank2, r);
      pa->AGRank = rank(cRank3, r);
    }
    errors::Error err = sync_.WriteJob(true, jb, [&] { return saveArchive(a.get()); });
    return {a, err};
  });
}

}  // namespace omnix::archives
