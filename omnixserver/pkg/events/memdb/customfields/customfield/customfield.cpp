#include "omnixserver/pkg/events/memdb/customfields/customfield/customfield.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lib/helpers/unicode.h"
#include "model/date/date.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::customfield {

namespace {

// A decimal typed by a user: "3,5" means 3.5 where the comma is the decimal
// separator; a text that is no number counts as 0.
decimal::Decimal decimalOf(const variant::Variant& value) {
  if (!variant::IsString(value)) return variant::ToDecimal(value);
  std::string text(value.AsText());
  std::replace(text.begin(), text.end(), ',', '.');
  auto [d, err] = decimal::Decimal::FromString(text);
  if (err) return decimal::Decimal();
  return d;
}

// Whether two kept values are the same: the same kind and the same content.
// Stricter than the formula language's equality, which compares across kinds
// ("1" equals 1): a value saved with a new kind is a change.
bool sameValue(const variant::Variant& a, const variant::Variant& b) {
  if (a.getType() != b.getType()) return false;
  switch (a.getType()) {
    case variant::TypeEmpty:
      return true;
    case variant::TypeRBool:
      return a.AsBool() == b.AsBool();
    case variant::TypeRString:
      return a.AsText() == b.AsText();
    case variant::TypeRInt:
      return a.AsInt() == b.AsInt();
    case variant::TypeRFloat:
      return a.AsFloat64() == b.AsFloat64();
    case variant::TypeRDecimal:
      return a.AsDecimal() == b.AsDecimal();
    case variant::TypeRDateTime: {
      const datetime::DateTime x = a.AsDateTime();
      const datetime::DateTime y = b.AsDateTime();
      return x.Equal(y) && x.HasZone() == y.HasZone();
    }
    case variant::TypeRDate:
      return a.AsDate().Equal(b.AsDate());
  }
  return false;
}

}  // namespace

variant::Variant ParseValue(model::CustomFieldType fieldType, const variant::Variant& value,
                            settings::Settings* settings) {
  switch (fieldType) {
    case model::CustomFieldTypeText:
    case model::CustomFieldTypeDropDown:
    case model::CustomFieldTypeCountry:
    case model::CustomFieldTypeTransponder:
      return variant::RString(variant::ToString(value));
    case model::CustomFieldTypeYesNo:
      return variant::RBool(variant::ToBool(value));
    case model::CustomFieldTypeInteger:
      return variant::RInt(variant::ToInt(value));
    case model::CustomFieldTypeDecimal:
    case model::CustomFieldTypeCurrency:
      return variant::RDecimal(decimalOf(value));
    case model::CustomFieldTypeDate:
      // RDate keeps every kind of "no date" as the 1899-12-30 zero date.
      return variant::RDate(variant::ToDate(value));
    case model::CustomFieldTypeEmail:
      return variant::RString(helpers::TrimSpace(variant::ToString(value)));
    case model::CustomFieldTypeCellPhone: {
      std::string text = variant::ToString(value);
      if (settings != nullptr) text = settings->CheckCellPhone(text);
      return variant::RString(text);
    }
    default:
      return value;
  }
}

variant::Variant EmptyValue(model::CustomFieldType fieldType) {
  switch (fieldType) {
    case model::CustomFieldTypeYesNo:
      return variant::RBool(false);
    case model::CustomFieldTypeInteger:
      return variant::RInt(0);
    case model::CustomFieldTypeDecimal:
    case model::CustomFieldTypeCurrency:
      return variant::RDecimal(decimal::Decimal());
    case model::CustomFieldTypeDate:
      return variant::RDate(date::ZeroDateVB);
    default:
      return variant::RString("");
  }
}

ValueStore::ValueStore(int64_t id, model::CustomFieldType fieldType, std::string name,
                       std::shared_ptr<database::Connection> db,
                       std::shared_ptr<settings::Settings> settings,
                       std::shared_ptr<gen::PartIDs> partIDs, std::shared_ptr<gen::LogAugmentor> la)
    : id_(id),
      fieldType_(fieldType),
      name_(std::move(name)),
      db_(std::move(db)),
      settings_(std::move(settings)),
      partIDs_(std::move(partIDs)),
      la_(std::move(la)),
      values_(std::make_unique<Values>([this] { return load(); }, kValuesCacheTime,
                                       kValuesMinKeyForMap)),
      // Copies live only as long as their evaluation; they are never loaded
      // from the file and never unloaded.
      dummyValues_(
          std::make_unique<Values>(nullptr, std::chrono::nanoseconds(0), kValuesMinKeyForMap)) {}

locked::ArrayLoad<variant::Variant, gen::PartID> ValueStore::load() {
  locked::ArrayLoad<variant::Variant, gen::PartID> out;
  auto [rows, err] = db_->CustomFieldValuesLoadByField(id_);
  if (err) {
    out.err = err;
    return out;
  }
  out.items.reserve(rows.size());
  out.keys.reserve(rows.size());
  partIDs_->IDIndex->Read([&](const gen::IndexReader& r) {
    for (const auto& row : rows) {
      // Rows of participants that are not in the event (any more) are left out.
      auto [pid, ok] = r.Get(row.PID);
      if (!ok || pid == 0) continue;
      out.keys.push_back(pid);
      out.items.push_back(ParseValue(fieldType_, variant::RString(row.Value), settings_.get()));
    }
  });
  return out;
}

errors::Result<variant::RList> ValueStore::GetValueMulti(const gen::PartIDList& pids) {
  variant::VariantList out(pids.size());
  const bool anyDummy = std::any_of(pids.begin(), pids.end(), [](gen::PartID p) { return p < 0; });
  errors::Error err =
      values_->Read([&](const locked::ArrayReader<variant::Variant, gen::PartID>& r) {
        for (size_t i = 0; i < pids.size(); ++i) {
          if (pids[i] > 0) {
            auto [v, ok] = r.Get(pids[i]);
            if (ok) out[i] = std::move(v);
          }
        }
        if (anyDummy) {
          dummyValues_->Read([&](const locked::ArrayReader<variant::Variant, gen::PartID>& d) {
            for (size_t i = 0; i < pids.size(); ++i) {
              if (pids[i] < 0) {
                auto [v, ok] = d.Get(pids[i]);
                if (ok) out[i] = std::move(v);
              }
            }
            return errors::Error();
          });
        }
        return errors::Error();
      });
  if (err) return {variant::VariantList(pids.size()), err};
  const variant::Variant empty = EmptyValue(fieldType_);
  for (size_t i = 0; i < pids.size(); ++i) {
    if (out[i].IsEmpty()) out[i] = empty;
  }
  return {variant::RList(std::move(out)), nullptr};
}

SaveResult ValueStore::setValue(locked::ArrayWriter<variant::Variant, gen::PartID>& w,
                                gen::PartID pid, const variant::Variant& value) {
  if (pid == 0) return {false, value, value, nullptr};
  variant::Variant kept = ParseValue(fieldType_, value, settings_.get());
  auto change = [&](auto& array) -> SaveResult {
    auto [current, ok] = array.Get(pid);
    if (!ok) current = EmptyValue(fieldType_);
    if (sameValue(kept, current)) return {false, std::move(current), std::move(kept), nullptr};
    array.Set(pid, kept);
    return {true, std::move(current), std::move(kept), nullptr};
  };
  if (pid > 0) return change(w);
  SaveResult res;
  dummyValues_->Write([&](locked::ArrayWriter<variant::Variant, gen::PartID>& d) {
    res = change(d);
    return errors::Error();
  });
  return res;
}

SaveResult ValueStore::SaveValue(gen::PartID pid, const variant::Variant& value) {
  // The record ID is looked up before any lock of this store is taken: the
  // lookup takes the participant table's locks.
  int64_t recordID = 0;
  if (pid > 0) {
    auto [id, err] = partIDs_->IDByPID(pid);
    if (err) return {false, variant::Variant(), variant::Variant(), err};
    recordID = id;
  }
  SaveResult res;
  errors::Error err = values_->Write([&](locked::ArrayWriter<variant::Variant, gen::PartID>& w) {
    res = setValue(w, pid, value);
    return errors::Error();
  });
  if (err) return {false, variant::Variant(), variant::Variant(), err};
  if (!res.changed || pid <= 0) return res;
  // Memory is already changed: the file follows outside the lock, and a
  // failure leaves the file's previous row until the next successful save.
  const std::string text = variant::ToString(res.newValue);
  if (text.empty()) {
    res.err = db_->CustomFieldsValueDelete(id_, recordID);
  } else {
    res.err = db_->CustomFieldValueCreateOrUpdate(dbmodel::CustomFieldValue{id_, recordID, text});
  }
  return res;
}

void ValueStore::RemoveValues(const gen::PartIDList& pids) {
  // Nothing to drop from values that are not in memory; loading them only to
  // drop some would be wasted work (the rows are gone from the file).
  if (!values_->IsLoaded()) return;
  values_->Write([&](locked::ArrayWriter<variant::Variant, gen::PartID>& w) {
    for (gen::PartID pid : pids) w.Remove(pid);
    return errors::Error();
  });
}

void ValueStore::RemoveAll() {
  if (!values_->IsLoaded()) return;
  values_->Write([](locked::ArrayWriter<variant::Variant, gen::PartID>& w) {
    w.Clear();
    return errors::Error();
  });
}

errors::Error ValueStore::CopyForDummy(gen::PartID fromPID, gen::PartID toPID) {
  return values_->Write([&](locked::ArrayWriter<variant::Variant, gen::PartID>& w) {
    auto [v, ok] = w.Get(fromPID);
    if (ok) setValue(w, toPID, v);
    return errors::Error();
  });
}

void ValueStore::RemoveDummyValue(gen::PartID pid) {
  if (pid > 0) return;
  dummyValues_->Write([&](locked::ArrayWriter<variant::Variant, gen::PartID>& d) {
    if (pid == 0) {
      d.Clear();
    } else {
      d.Remove(pid);
    }
    return errors::Error();
  });
}

void ValueStore::RestoreDummyValues(ValueStore& old) {
  if (&old == this) return;
  dummyValues_->Write([&](locked::ArrayWriter<variant::Variant, gen::PartID>& d) {
    old.dummyValues_->Read([&](const locked::ArrayReader<variant::Variant, gen::PartID>& o) {
      o.IterateKey([&](const variant::Variant& v, gen::PartID key) { d.Set(key, v); });
      return errors::Error();
    });
    return errors::Error();
  });
}

void ValueStore::ReduceMem() { values_->ReduceMem(); }

bool ValueStore::IsLoaded() const { return values_->IsLoaded(); }

}  // namespace omnix::customfield
