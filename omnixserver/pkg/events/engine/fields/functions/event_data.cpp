#include "omnixserver/pkg/events/engine/fields/functions/event_data.h"

#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "lib/information/information.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/chipfile.h"
#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/entryfees/entry_fees.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/indexes/indexes.h"
#include "omnixserver/pkg/events/engine/participants.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::functions {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A plain decimal integer (optional sign and digits only).
std::optional<int64_t> wholeNumber(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

constexpr std::string_view kChipFileError = "error getting identification from chip file";

// ---- ChipFileHas ---------------------------------------------------------

class FuncChipFileHas final : public Function {
 public:
  explicit FuncChipFileHas(engine::ChipFile* chipFile) : chipFile_(chipFile) {}
  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    if (chipFile_) d.AddEntity(chipFile_->EntityID());
  }
  std::string_view GetName() const override { return "ChipFileHas"; }
  FuncType GetType() const override { return kFuncTypeFunction; }
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::BoolList out(n);
    if (params.GetParams().empty() || chipFile_ == nullptr) return out;
    const variant::StringList codes = params.EvalParams(pids, env)[0].ToString();
    const errors::Error err = chipFile_->Read([&](const chipfile::DataPtr& data) {
      if (!data) return errors::Error();
      for (size_t i = 0; i < n && i < codes.size(); ++i) {
        out[i] = data->cacheTtoI.contains(upper(codes[i]));
      }
      return errors::Error();
    });
    if (err) {
      log::Warn().Err(err, kChipFileError);
      return variant::BoolList(n);
    }
    return out;
  }

 private:
  engine::ChipFile* chipFile_;
};

// ---- hasChip -------------------------------------------------------------

class FuncHasChip final : public Function {
 public:
  explicit FuncHasChip(const Services& s)
      : chipFile_(s.ChipFile), indexes_(s.Indexes), partIDs_(s.PartIDs), fields_(s.Fields) {}
  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    if (chipFile_) d.AddEntity(chipFile_->EntityID());
    if (fields_ == nullptr) return;
    for (const char* name : {"Bib", "Transponder1", "Transponder2"}) {
      if (const fields::FieldPtr f = fields_->GetField(name, nullptr)) f->AddDependency(d);
    }
  }
  std::string_view GetName() const override { return "hasChip"; }
  FuncType GetType() const override { return kFuncTypeFunction; }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return variant::NewVariantList(n);
    variant::BoolList out(n);
    if (chipFile_ == nullptr || indexes_ == nullptr || partIDs_ == nullptr || fields_ == nullptr) {
      return out;
    }
    const variant::StringList codes = params.EvalParams(pids, env)[0].ToString();
    const bool searchTransponder = chipFile_->SearchTransponder();
    const bool bibToBib = chipFile_->BibToBibAssign() == 1;

    // The distinct codes, each looked up once. A single code for everyone
    // (a literal) goes through the chip file's own lookup; several codes are
    // looked up under one shared read of the chip file.
    std::map<std::string, std::optional<std::string>> ident;  // code -> identification
    for (size_t i = 0; i < n && i < codes.size(); ++i) {
      if (!codes[i].empty()) ident.emplace(codes[i], std::nullopt);
    }
    if (ident.empty()) return out;
    if (ident.size() == 1) {
      const chipfile::Lookup l = chipFile_->GetIdentification(upper(ident.begin()->first));
      if (l.err) log::Warn().Err(l.err, kChipFileError);
      if (!l.err && l.found) ident.begin()->second = l.value;
    } else {
      const errors::Error err = chipFile_->Read([&](const chipfile::DataPtr& data) {
        if (!data) return errors::Error();
        for (auto& [code, id] : ident) {
          auto [value, found] = data->GetIdentification(code);
          if (found) id = value;
        }
        return errors::Error();
      });
      if (err) {
        log::Warn().Err(err, kChipFileError);
        return out;
      }
    }

    std::shared_ptr<engine::Index> t1, t2;
    auto transponderOwners = [&](const std::string& code) {
      if (!t1) {
        t1 = indexes_->GetIndex(fields_->GetField("Transponder1", nullptr));
        t2 = indexes_->GetIndex(fields_->GetField("Transponder2", nullptr));
      }
      gen::PartIDList owners;
      for (const auto& idx : {t1, t2}) {
        if (!idx) continue;
        const gen::PartIDList l = idx->GetEqualArray(variant::RString(code));
        owners.insert(owners.end(), l.begin(), l.end());
      }
      std::sort(owners.begin(), owners.end());
      return owners;
    };
    auto bibOwner = [&](int64_t bib) -> gen::PartIDList {
      auto [pid, ok] = partIDs_->BibIndex->Get(bib);
      if (!ok) return {};
      return {pid};
    };
    // The participants to whom each code belongs.
    std::map<std::string, gen::PartIDList> owners;
    for (const auto& [code, id] : ident) {
      gen::PartIDList o;
      std::string c = code;
      bool done = false;
      if (id) {
        if (!searchTransponder) {
          if (const std::optional<int64_t> bib = wholeNumber(*id)) o = bibOwner(*bib);
          done = true;
        } else {
          c = *id;
        }
      }
      if (!done) {
        o = transponderOwners(c);
        if (o.empty() && bibToBib) {
          if (const std::optional<int64_t> bib = wholeNumber(c)) o = bibOwner(*bib);
        }
      }
      owners[code] = std::move(o);
    }
    for (size_t i = 0; i < n && i < codes.size(); ++i) {
      if (codes[i].empty()) continue;
      const gen::PartIDList& o = owners[codes[i]];
      out[i] = std::binary_search(o.begin(), o.end(), pids[i]);
    }
    return out;
  }

 private:
  engine::ChipFile* chipFile_;
  engine::Indexes* indexes_;
  gen::PartIDs* partIDs_;
  fields::Fields* fields_;
};

// ---- isEligible ----------------------------------------------------------

class FuncIsEligible final : public Function {
 public:
  explicit FuncIsEligible(const Services& s)
      : participants_(s.Participants), contests_(s.Contests), fields_(s.Fields) {}
  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    if (participants_) d.AddEntity(participants_->EntityID());
    if (contests_) d.AddEntity(contests_->EntityID());
  }
  std::string_view GetName() const override { return "isEligible"; }
  FuncType GetType() const override { return kFuncTypeFunction; }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::BoolList out(n);
    if (fields_ == nullptr || contests_ == nullptr) return out;
    auto field = [&](const char* name) {
      const fields::FieldPtr f = fields_->GetField(name, nullptr);
      return f ? f->GetValueMulti(pids, env) : variant::NewVariantList(n);
    };
    const variant::DateList dob = field("DateOfBirth").ToDate();
    const variant::StringList sex = field("Sex").ToString();
    const variant::IntList contest = field("Contest").ToInt();
    const size_t np = params.GetParams().size();
    std::vector<variant::RList> p;
    if (np > 0) p = params.EvalParams(pids, env);
    std::map<int64_t, contests::ContestPtr> cache;
    for (size_t i = 0; i < n; ++i) {
      date::Date d = i < dob.size() ? dob[i] : date::ZeroDateVB;
      std::string s = i < sex.size() ? sex[i] : std::string();
      int64_t c = i < contest.size() ? contest[i] : 0;
      if (np > 0) {
        const variant::Variant v = p[0].Item(static_cast<int64_t>(i));
        const std::string text = v.toString();
        if (text.size() == 4) {
          d = date::New(static_cast<int>(variant::ToInt(v)), 1, 1);
        } else if (!v.IsEmpty()) {
          d = variant::ToDate(v);
        } else {
          d = date::ZeroDateVB;
        }
      }
      if (np > 1) {
        const variant::Variant v = p[1].Item(static_cast<int64_t>(i));
        if (!v.IsEmpty()) s = v.toString();
      }
      if (np > 2) {
        const variant::Variant v = p[2].Item(static_cast<int64_t>(i));
        if (!v.IsEmpty()) c = variant::ToInt(v);
      }
      auto it = cache.find(c);
      if (it == cache.end()) {
        auto [rec, err] = contests_->GetByID(c);
        it = cache.emplace(c, err ? nullptr : rec).first;
      }
      if (!it->second) continue;
      out[i] = it->second->Eligible(d, s) == 0;
    }
    return out;
  }

 private:
  engine::Participants* participants_;
  engine::Contests* contests_;
  fields::Fields* fields_;
};

// ---- entryFeeAmount, entryFeeName, hasEntryFee ---------------------------

template <bool kName>
class FuncEntryFeeLookup final : public Function {
 public:
  explicit FuncEntryFeeLookup(engine::EntryFees* fees) : fees_(fees) {}
  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    if (fees_) d.AddEntity(fees_->EntityID());
  }
  std::string_view GetName() const override { return kName ? "entryFeeName" : "entryFeeAmount"; }
  FuncType GetType() const override { return kFuncTypeFunction; }
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList names(n);
    variant::VariantList amounts(n);
    if (params.GetParams().empty() || fees_ == nullptr) {
      if constexpr (kName) return names;
      return amounts;
    }
    const variant::IntList ids = params.EvalParams(pids, env)[0].ToInt();
    entryfees::EntryFeePtr fee;
    for (size_t i = 0; i < n && i < ids.size(); ++i) {
      // Runs of the same ID are looked up once.
      if (i == 0 || ids[i] != ids[i - 1]) {
        auto [f, err] = fees_->GetByID(ids[i]);
        fee = err ? nullptr : f;
      }
      if (!fee) continue;
      if constexpr (kName) {
        names[i] = fee->Name;
      } else {
        amounts[i] = variant::RDecimal(fee->Fee);
      }
    }
    if constexpr (kName) return names;
    return amounts;
  }

 private:
  engine::EntryFees* fees_;
};

class FuncHasEntryFee final : public NamedFunction {
 public:
  explicit FuncHasEntryFee(engine::EntryFees* fees) : NamedFunction("hasEntryFee"), fees_(fees) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty() || fees_ == nullptr) return variant::NewVariantList(n);
    const variant::IntList ids = params.EvalParams(pids, env)[0].ToInt();
    std::vector<int64_t> v(ids.begin(), ids.end());
    v.resize(n);
    const std::vector<bool> has = fees_->HasEntryFee(pids, v, env);
    variant::BoolList out(n);
    for (size_t i = 0; i < n && i < has.size(); ++i) out[i] = has[i];
    return out;
  }

 private:
  engine::EntryFees* fees_;
};

// ---- entryfeematrix ------------------------------------------------------

// One cell of the entry fee matrix of the participants that pass a filter:
// entryfeematrix(filter; row; column).
class FuncEntryFeeMatrix final : public NamedFunction {
 public:
  explicit FuncEntryFeeMatrix(engine::EntryFees* fees)
      : NamedFunction("entryfeematrix"), fees_(fees) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().size() < 3 || fees_ == nullptr) return variant::NewVariantList(n);
    const std::vector<variant::RList> p = params.EvalParams(pids, env);
    const variant::StringList filters = p[0].ToString();
    const variant::IntList rows = p[1].ToInt();
    const variant::DecimalList columns = p[2].ToDecimal();
    variant::VariantList out(n);
    for (size_t i = 0; i < n; ++i) {
      out[i] = fees_->EntryFeeMatrixValue(filters[i], rows[i], columns[i], env);
    }
    return out;
  }

 private:
  engine::EntryFees* fees_;
};

// ---- getSex, getNameFrequency --------------------------------------------

class FuncGetSex final : public NamedFunction {
 public:
  FuncGetSex() : NamedFunction("getSex") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return variant::NewVariantList(n);
    const variant::StringList names = params.EvalParams(pids, env)[0].ToString();
    variant::StringList out(n);
    for (size_t i = 0; i < n && i < names.size(); ++i) {
      auto [s, err] = information::GetSex(names[i], false);
      if (!err) out[i] = s;
    }
    return out;
  }
};

class FuncGetNameFrequency final : public NamedFunction {
 public:
  FuncGetNameFrequency() : NamedFunction("getNameFrequency") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return variant::NewVariantList(n);
    const variant::StringList names = params.EvalParams(pids, env)[0].ToString();
    variant::IntList out(n);
    for (size_t i = 0; i < n && i < names.size(); ++i) {
      auto [c, err] = information::GetNameFrequency(names[i]);
      if (!err) out[i] = c;
    }
    return out;
  }
};

// ---- encryptPassword -----------------------------------------------------

class FuncEncryptPassword final : public NamedFunction {
 public:
  explicit FuncEncryptPassword(engine::Participants* p)
      : NamedFunction("encryptPassword"), participants_(p) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().empty() || participants_ == nullptr) return out;
    const variant::StringList pw = params.EvalParams(pids, env)[0].ToString();
    for (size_t i = 0; i < n && i < pw.size(); ++i) {
      auto [p, err] = participants_->ParticipantByPID(pids[i]);
      if (err || !p) {
        if (err) log::Warn().Err(err, "error getting participant in FuncEncryptPassword");
        continue;
      }
      out[i] = p->EncryptPassword(pw[i]);
    }
    return out;
  }

 private:
  engine::Participants* participants_;
};

// ---- setting -------------------------------------------------------------

// A registration's setting holds secrets beside its public form: the
// change-key salt (with it anyone could sign change links for every
// participant), the keys by which the form and its test mode open, and the
// tokens and keys of payment providers. Formulas are written by many users
// and their results reach lists and web pages, so setting() gives such a
// record without those members.
constexpr std::string_view kRegistrationPrefix = "REGISTRATION_";

bool isSecretMember(std::string_view key) {
  const std::string u = upper(key);
  return u.ends_with("KEY") || u.find("SALT") != std::string::npos ||
         u.find("TOKEN") != std::string::npos || u.find("SECRET") != std::string::npos ||
         u.find("PASSWORD") != std::string::npos;
}

void dropSecrets(boost::json::value& v) {
  if (boost::json::object* o = v.if_object()) {
    std::vector<std::string> drop;
    for (auto& [k, member] : *o) {
      if (isSecretMember(k)) {
        drop.emplace_back(k);
      } else {
        dropSecrets(member);
      }
    }
    for (const std::string& k : drop) o->erase(k);
  } else if (boost::json::array* a = v.if_array()) {
    for (boost::json::value& e : *a) dropSecrets(e);
  }
}

// The setting as setting() may show it: registrations without their secret
// members; one that cannot be read as JSON is not shown at all.
variant::Variant publicSetting(std::string_view name, variant::Variant value) {
  if (!upper(name).starts_with(kRegistrationPrefix) || value.IsEmpty()) return value;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(value.toString(), ec);
  if (ec) return variant::Variant();
  dropSecrets(v);
  return variant::RString(boost::json::serialize(v));
}

class FuncSetting final : public Function {
 public:
  explicit FuncSetting(fields::Settings* s) : settings_(s) {}
  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    if (settings_) d.AddEntity(settings_->EntityID());
  }
  std::string_view GetName() const override { return "setting"; }
  FuncType GetType() const override { return kFuncTypeFunction; }
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::VariantList out(n);
    if (params.GetParams().empty() || settings_ == nullptr) return out;
    auto read = [&](const std::string& name) {
      return publicSetting(name, settings_->GetValueNoError(name));
    };
    if (const valuefields::Field* lit = valuefields::AsLiteral(params.GetParams()[0])) {
      const variant::Variant v = read(lit->GetValue(0, env).toString());
      for (size_t i = 0; i < n; ++i) out[i] = v;
      return out;
    }
    const variant::StringList names = params.EvalParams(pids, env)[0].ToString();
    variant::Variant last;
    for (size_t i = 0; i < n && i < names.size(); ++i) {
      if (i == 0 || names[i] != names[i - 1]) last = read(names[i]);
      out[i] = last;
    }
    return out;
  }

 private:
  fields::Settings* settings_;
};

}  // namespace

FunctionPtr NewFuncChipFileHas(const Services& s) {
  return std::make_shared<FuncChipFileHas>(s.ChipFile);
}
FunctionPtr NewFuncHasChip(const Services& s) { return std::make_shared<FuncHasChip>(s); }
FunctionPtr NewFuncIsEligible(const Services& s) { return std::make_shared<FuncIsEligible>(s); }
FunctionPtr NewFuncEntryFeeAmount(const Services& s) {
  return std::make_shared<FuncEntryFeeLookup<false>>(s.EntryFees);
}
FunctionPtr NewFuncEntryFeeName(const Services& s) {
  return std::make_shared<FuncEntryFeeLookup<true>>(s.EntryFees);
}
FunctionPtr NewFuncEntryFeeMatrix(const Services& s) {
  return std::make_shared<FuncEntryFeeMatrix>(s.EntryFees);
}
FunctionPtr NewFuncHasEntryFee(const Services& s) {
  return std::make_shared<FuncHasEntryFee>(s.EntryFees);
}
FunctionPtr NewFuncGetSex(const Services&) { return SharedFunction<FuncGetSex>(); }
FunctionPtr NewFuncGetNameFrequency(const Services&) {
  return SharedFunction<FuncGetNameFrequency>();
}
FunctionPtr NewFuncEncryptPassword(const Services& s) {
  return std::make_shared<FuncEncryptPassword>(s.Participants);
}
FunctionPtr NewFuncSetting(const Services& s) { return std::make_shared<FuncSetting>(s.Settings); }

}  // namespace omnix::functions
