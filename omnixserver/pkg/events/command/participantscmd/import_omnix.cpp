// ImportOmnix of the participant command object: participants, and on
// request their times and raw data, copied from another event file.
//
// The uploaded file is written into a private folder made for this call
// alone (so that two imports at once never share a file) and checked to be
// an event file before the engine opens it. The source engine and the folder
// live only as long as the call.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "lib/helpers/general/general.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::participantscmd {

namespace {

// The participant fields copied, in this order, before the shared custom
// fields. The bib is not among them: a matched participant keeps its bib.
constexpr std::string_view kCopiedFields[] = {
    "Transponder1", "Transponder2", "RegNo",       "Lastname", "Firstname",   "Sex",
    "Street",       "State2",       "ZIP",         "City",     "License",     "GroupRegPos",
    "CreatedBy",    "Country",      "Nation",      "Club",     "Contest",     "Status",
    "Booleans",     "SendSMS",      "ForeignID",   "Phone",    "CellPhone",   "Email",
    "AccountNo",    "BranchNo",     "IBAN",        "BIC",      "SEPAMandate", "Bankname",
    "AccountOwner", "Comment",      "DateOfBirth", "Created",  "Uploaded",    "PaidEntryFee",
    "Language"};

// The first bytes of every SQLite database file.
constexpr std::string_view kSQLiteMagic{"SQLite format 3\0", 16};

// A private folder with the uploaded file in it, removed with the object.
class tempEventFile {
 public:
  ~tempEventFile() {
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  // Creates the folder (mode 0700) and the file in it exclusively (0600)
  // and writes the bytes.
  errors::Error Write(std::string_view bytes, std::string_view eventGUID) {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "omnix-import-XXXXXX").string();
    if (ec || ::mkdtemp(tmpl.data()) == nullptr) {
      return errors::New("could not create temporary engine");
    }
    dir_ = tmpl;
    // The file GUID names the file as the event's imports always did; it
    // is used only when it is a plain name.
    std::string name = "import";
    bool plain = true;
    for (char c : eventGUID) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '{' && c != '}') {
        plain = false;
      }
    }
    if (plain) name += eventGUID;
    path_ = dir_ + "/" + name + ".omnix";
    const int fd = ::open(path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return errors::New("could not create temporary engine");
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        ::close(fd);
        return errors::New("could not write temporary engine");
      }
      done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return errors::New("could not close temporary engine");
    return nullptr;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string dir_;   // the private folder; empty until made
  std::string path_;  // the file in it
};

// Whether the file is an event file: a SQLite database, opened read-only,
// with the event's participants and settings tables. Checked before the
// engine opens it, which would otherwise take any database for one.
bool isEventFile(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* st = nullptr;
  int found = 0;
  if (sqlite3_prepare_v2(db,
                         "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND "
                         "lower(name) IN ('participants','settings')",
                         -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    found = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return found == 2;
}

errors::Error notOpened(const errors::Error& cause) {
  return errors::New("could not open file, error code " + std::to_string(errors::No(cause)));
}

// Values of one participant are equal for matching: Variant equality, texts
// without regard to case.
bool sameValues(const std::vector<variant::RList>& a, size_t ia,
                const std::vector<variant::RList>& b, size_t ib) {
  for (size_t c = 0; c < a.size(); c++) {
    if (!variant::Equals(a[c].Item(static_cast<int64_t>(ia)), b[c].Item(static_cast<int64_t>(ib)),
                         false)) {
      return false;
    }
  }
  return true;
}

}  // namespace

errors::Result<model::ImportResult> Participants::ImportOmnix(
    std::string_view fileBytes, const std::string& filter, const std::string& identity,
    bool addParticipants, bool updateParticipants, int64_t contestFrom, int64_t contestTo,
    int64_t timesFrom, int64_t timesTo, bool importRawData, const job::OmnixJob& jb) {
  if (fileBytes.empty()) return {{}, errors::New("no file given")};
  if (!fileBytes.starts_with(kSQLiteMagic)) {
    return {{}, errors::New("could not open file, error code 0")};
  }
  auto [guid, gerr] = e_.Settings->GetValue("FileGUID");
  (void)gerr;
  tempEventFile tmp;
  if (errors::Error err = tmp.Write(fileBytes, variant::ToString(guid))) return {{}, err};
  if (!isEventFile(tmp.Path())) return {{}, errors::New("could not open file, error code 0")};

  auto [src, oerr] = engine::NewOmnixFile(
      tmp.Path(), [](const errors::Error& err) { log::Err(err, "import source event failed"); });
  if (oerr) return {{}, notOpened(oerr)};
  // Closed before the folder goes (declared after tmp, so destroyed first).
  struct closer {
    engine::Engine* e;
    ~closer() { e->Close(false); }
  } closeSrc{src.get()};

  // Selection in the source.
  gen::PartIDList sel = src->PartIDs()->AllPIDs();
  std::sort(sel.begin(), sel.end());
  gen::GetValueEnv srcEnv;
  if (contestFrom > 0 && !sel.empty()) {
    fields::FieldPtr f = src->Fields->GetField("[Contest]=" + std::to_string(contestFrom), nullptr);
    sel = f->Filter(sel, &srcEnv);
    std::sort(sel.begin(), sel.end());
  }
  if (!filter.empty() && !sel.empty()) {
    sel = src->Fields->GetField(filter, nullptr)->Filter(sel, &srcEnv);
    std::sort(sel.begin(), sel.end());
  }

  // Field pairs.
  std::vector<std::pair<fields::FieldPtr, fields::FieldPtr>> pairs;  // source, destination
  auto addPair = [&](std::string_view name) {
    fields::FieldPtr s = src->Fields->GetField(name, nullptr);
    fields::FieldPtr d = e_.Fields->GetField(name, nullptr);
    if (s && d) pairs.emplace_back(s->Self(nullptr), d->Self(nullptr));
  };
  for (std::string_view n : kCopiedFields) addPair(n);
  auto [destCF, dcerr] = e_.CustomFields->GetNames();
  if (dcerr) return {{}, dcerr};
  auto [srcCF, scerr] = src->CustomFields->GetNames();
  std::set<std::string> srcNames;
  if (!scerr) {
    for (const std::string& n : srcCF) srcNames.insert(helpers::ToLower(n));
  }
  for (const std::string& n : destCF) {
    if (srcNames.count(helpers::ToLower(n))) addPair(n);
  }

  // Results whose times are copied.
  std::vector<int64_t> resultIDs;
  if (timesFrom >= 0 && timesTo >= 0) {
    auto [srcIDs, rerr] = src->Results->GetIDs(false);
    if (rerr) return {{}, rerr};
    if (timesFrom == 0) {
      auto [destIDs, derr] = e_.Results->GetIDs(true);
      if (derr) return {{}, derr};
      std::set<int64_t> dest(destIDs.begin(), destIDs.end());
      for (int64_t id : srcIDs) {
        if (dest.count(id)) resultIDs.push_back(id);
      }
    } else if (std::find(srcIDs.begin(), srcIDs.end(), timesFrom) != srcIDs.end()) {
      resultIDs.push_back(timesFrom);
    }
  }

  model::ImportResult res;
  errors::Error err = sync_.WriteJob(true, jb, [&]() -> errors::Error {
    if (!sel.empty()) e_.Dependencies->EntityDataChanged(e_.Participants->EntityID(), 0);

    const bool byBib = helpers::ToLower(identity) == "bib";
    std::vector<variant::RList> srcIdent, destIdent;
    gen::PartIDList destPIDs;
    std::vector<std::string> identNames;
    if (!identity.empty() && !byBib) {
      identNames = helpers::SplitFieldList(identity);
      std::vector<fields::FieldPtr> sf, df;
      for (const std::string& n : identNames) {
        sf.push_back(src->Fields->GetField(n, nullptr));
        df.push_back(e_.Fields->GetField(n, nullptr));
      }
      destPIDs = e_.PartIDs()->AllPIDs();
      std::sort(destPIDs.begin(), destPIDs.end());
      gen::GetValueEnv de;
      srcIdent = src->Fields->MultiEvalArraySimple(sel, sf, &srcEnv);
      destIdent = e_.Fields->MultiEvalArraySimple(destPIDs, df, &de);
    }
    std::vector<int64_t> srcContest(sel.size()), srcBib(sel.size());
    {
      std::vector<fields::FieldPtr> cb = {src->Fields->GetField("Contest", nullptr),
                                          src->Fields->GetField("Bib", nullptr)};
      std::vector<variant::RList> v = src->Fields->MultiEvalArraySimple(sel, cb, &srcEnv);
      for (size_t i = 0; i < sel.size(); i++) {
        srcContest[i] = variant::ToInt(v[0].Item(static_cast<int64_t>(i)));
        srcBib[i] = variant::ToInt(v[1].Item(static_cast<int64_t>(i)));
      }
    }
    // The highest bib in use, followed as participants are created.
    int64_t maxBib = 0;
    {
      gen::PartIDList all = e_.PartIDs()->AllPIDs();
      gen::GetValueEnv de;
      if (!all.empty()) {
        variant::IntList bibs =
            e_.Fields->GetField("Bib", nullptr)->GetValueMulti(all, &de).ToInt();
        for (int64_t b : bibs) maxBib = std::max(maxBib, b);
      }
    }
    fields::FieldPtr destContestField = e_.Fields->GetField("Contest", nullptr)->Self(nullptr);

    for (size_t i = 0; i < sel.size(); i++) {
      const gen::PartID sp = sel[i];
      gen::PartID dp = 0;
      if (byBib) {
        auto [found, ok] = e_.Participants->PIDByBib(srcBib[i]);
        if (ok) dp = found;
      } else if (!identNames.empty()) {
        for (size_t k = 0; k < destPIDs.size(); k++) {
          if (sameValues(srcIdent, i, destIdent, k)) {
            dp = destPIDs[k];
            break;
          }
        }
      }
      bool isNew = false;
      if (dp == 0 && addParticipants) {
        int64_t bib = srcBib[i];
        if (!byBib) bib = maxBib + 1;
        res.Added++;
        auto [np, aerr] = e_.Participants->Add(bib, 0, jb.UserNameForHistory);
        if (aerr) return aerr;
        dp = np;
        isNew = true;
        maxBib = std::max(maxBib, bib);
        if (contestTo == 0 && srcContest[i] > 0) {
          auto [have, herr] = e_.Contests->GetByID(srcContest[i]);
          if (herr || !have) {
            auto [sc, serr] = src->Contests->GetByID(srcContest[i]);
            if (!serr && sc) {
              auto [id, ierr] = e_.Contests->InsertChange(0, sc->Model());
              if (ierr) return ierr;
            }
          }
        }
      }
      if (dp == 0) continue;

      if (isNew || updateParticipants) {
        if (!isNew) res.Updated++;
        FieldValues values;
        values.reserve(pairs.size());
        for (const auto& [sf, df] : pairs) {
          variant::Variant v = sf->GetValue(sp, &srcEnv);
          if (contestTo > 0 && df == destContestField) v = variant::RInt(contestTo);
          values.emplace_back(df, std::move(v));
        }
        if (errors::Error uerr = UpdateParticipant(e_, dp, values, isNew, jb)) {
          return errors::Wrap(uerr, errors::Msg("error updating participant in destination file"));
        }
      }

      for (int64_t rid : resultIDs) {
        std::optional<times::Time> t = src->Results->GetTime(sp, rid, false, &srcEnv);
        if (!t) continue;
        const int64_t to = timesTo > 0 ? timesTo : rid;
        if (errors::Error terr =
                e_.Results->InsertChangeTime(dp, to, t->DecimalTime, t->InfoText, isNew,
                                             jb.UserNameForHistory, jb.ConnectionName)) {
          return terr;
        }
      }

      if (importRawData) {
        gen::PartIDList one;
        one.push_back(sp);
        auto [entries, rerr] = src->RawData->GetEntries(one, model::RawDataFilter{}, 0, 0, "ID");
        if (rerr) return rerr;
        for (const auto& rd : entries) {
          model::RawData copy = *rd;
          copy.ID = 0;
          copy.PID = dp;
          if (errors::Error aerr = e_.RawData->Add(copy)) return aerr;
        }
      }
    }
    return ReassignAgeGroups(0, 0, 0, true, false, jb);
  });
  if (err) return {{}, err};
  return {res, nullptr};
}

}  // namespace omnix::participantscmd
