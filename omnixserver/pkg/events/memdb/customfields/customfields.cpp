#include "omnixserver/pkg/events/memdb/customfields/customfields.h"

#include <algorithm>
#include <string>
#include <utility>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::customfields {

namespace {

// Definitions are few and read by every formula naming a custom field: they
// stay in memory while the event is open.
constexpr std::chrono::nanoseconds kDefinitionsCacheTime{0};

std::string notFoundText(int64_t id) {
  return "custom field with ID " + std::to_string(id) + " not found";
}

}  // namespace

CustomFields::CustomFields(std::shared_ptr<gen::PartIDs> partIDs,
                           std::shared_ptr<database::Connection> db,
                           std::shared_ptr<settings::Settings> settings,
                           std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return load(); }, [](const EntryPtr& e) { return e->record->ID; },
                kDefinitionsCacheTime,
                [](const EntryPtr& a, const EntryPtr& b) {
                  return a->record->OrderPos < b->record->OrderPos;
                }),
      partIDs_(std::move(partIDs)),
      db_(std::move(db)),
      settings_(std::move(settings)),
      la_(std::move(la)) {}

std::shared_ptr<CustomFields> NewCustomFields(std::shared_ptr<gen::PartIDs> partIDs,
                                              std::shared_ptr<database::Connection> db,
                                              std::shared_ptr<settings::Settings> settings,
                                              std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<CustomFields>(std::move(partIDs), std::move(db), std::move(settings),
                                        std::move(la));
}

std::shared_ptr<customfield::ValueStore> CustomFields::newStore(
    const model::CustomField& record) const {
  return std::make_shared<customfield::ValueStore>(record.ID, record.FieldType, record.Name, db_,
                                                   settings_, partIDs_, la_);
}

errors::Result<std::vector<EntryPtr>> CustomFields::load() {
  return gen::LoadTable(
      *la_, gen::LoadLines{"custom fields"}, [this] { return db_->CustomFieldsLoad(); },
      [this](model::CustomField r) -> EntryPtr {
        auto store = newStore(r);
        return std::make_shared<const Entry>(
            Entry{std::make_shared<const model::CustomField>(std::move(r)), std::move(store)});
      });
}

errors::Result<std::vector<FieldPtr>> CustomFields::Get() {
  std::vector<FieldPtr> out;
  errors::Error err = list_->Read([&](const auto& r) {
    out.reserve(static_cast<size_t>(r.Length()));
    r.Iterate([&](const EntryPtr& e) { out.push_back(e->record); });
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<std::vector<FieldPtr>> CustomFields::GetByType(model::CustomFieldType fieldType) {
  std::vector<FieldPtr> out;
  errors::Error err = list_->Read([&](const auto& r) {
    r.Iterate([&](const EntryPtr& e) {
      if (e->record->FieldType == fieldType) out.push_back(e->record);
    });
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<FieldPtr> CustomFields::GetByName(std::string_view name) {
  const std::string wanted = helpers::ToUpper(name);
  FieldPtr out;
  errors::Error err = list_->Read([&](const auto& r) {
    auto [e, ok] = r.Find([&](const EntryPtr& e) {
      return helpers::ToUpper(e->record->Name) == wanted ||
             helpers::ToUpper(e->record->AltName) == wanted;
    });
    if (!ok) {
      return gen::NotFound("custom field \"" + std::string(name) + "\" not found",
                           gen::kErrNoNotFound, *la_);
    }
    out = e->record;
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<FieldPtr> CustomFields::GetByID(int64_t id) {
  FieldPtr out;
  errors::Error err = list_->Read([&](const auto& r) {
    auto [e, ok] = r.GetByPK(id);
    if (!ok) return gen::NotFound(notFoundText(id), gen::kErrNoNotFound, *la_);
    out = e->record;
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<std::vector<std::string>> CustomFields::GetNames() {
  std::vector<std::string> out;
  errors::Error err = list_->Read([&](const auto& r) {
    r.Iterate([&](const EntryPtr& e) { out.push_back(e->record->Name); });
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<std::shared_ptr<customfield::ValueStore>> CustomFields::GetValueStore(int64_t id) {
  std::shared_ptr<customfield::ValueStore> out;
  errors::Error err = list_->Read([&](const auto& r) {
    auto [e, ok] = r.GetByPK(id);
    if (!ok) return gen::NotFound(notFoundText(id), gen::kErrNoNotFound, *la_);
    out = e->store;
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<std::vector<int64_t>> CustomFields::InsertChange(
    const std::vector<model::CustomField>& records) {
  std::vector<int64_t> ids;
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    for (const model::CustomField& given : records) {
      if (given.ID != 0 && given.ID <= kMinCustomFieldID) {
        return errors::New("custom field ID must be greater than 1000",
                           errors::ErrNo(gen::kErrNoBadRequest), *la_);
      }
      model::CustomField record = given;
      if (record.ID == 0 && w.Length() == 0) record.ID = kMinCustomFieldID + 1;
      if (record.OrderPos <= 0) {
        int64_t largest = 0;
        bool any = false;
        w.Iterate([&](const EntryPtr& e) {
          if (!any || e->record->OrderPos > largest) largest = e->record->OrderPos;
          any = true;
        });
        record.OrderPos = largest + kOrderPosStep;
      }
      auto [id, storeErr] = db_->CustomFieldCreateOrUpdate(record);
      if (storeErr) return storeErr;
      record.ID = id;
      auto store = newStore(record);
      auto [previous, existed] = w.GetByPK(id);
      w.AddOrUpdate(std::make_shared<const Entry>(
          Entry{std::make_shared<const model::CustomField>(std::move(record)), store}));
      // The copies' values are not in the file: they move to the new store.
      // The saved values are read afresh, with the field's new type.
      if (existed) store->RestoreDummyValues(*previous->store);
      ids.push_back(id);
    }
    return nullptr;
  });
  return {std::move(ids), err};
}

errors::Error CustomFields::Delete(int64_t id) {
  return list_->Write([&](auto& w) -> errors::Error {
    auto [e, ok] = w.GetByPK(id);
    if (!ok) return gen::NotFound(notFoundText(id), gen::kErrNoBadRequest, *la_);
    if (errors::Error err = db_->CustomFieldDeleteByID(id)) return err;
    w.RemovePK(id);
    return nullptr;
  });
}

errors::Error CustomFields::SetDefaultValues(gen::PartID pid) {
  errors::Error last;
  errors::Error err = list_->Read([&](const auto& r) {
    r.Iterate([&](const EntryPtr& e) {
      const model::CustomField& f = *e->record;
      if (f.Default.empty()) return;
      // "0" is how a yes/no field says "no default": false is what a
      // participant without a value reads anyway.
      if (f.FieldType == model::CustomFieldTypeYesNo && f.Default == "0") return;
      if (auto res = e->store->SaveValue(pid, variant::RString(f.Default)); res.err) {
        last = res.err;
      }
    });
    return errors::Error();
  });
  return err ? err : last;
}

errors::Error CustomFields::Copy(gen::PartID fromPID, gen::PartID toPID) {
  return list_->Read([&](const auto& r) {
    return r.IterateErr([&](const EntryPtr& e) -> errors::Error {
      auto [values, err] = e->store->GetValueMulti(gen::PartIDList{fromPID});
      if (err) return err;
      return e->store->SaveValue(toPID, values.Item(0)).err;
    });
  });
}

errors::Error CustomFields::CopyForDummy(gen::PartID fromPID, gen::PartID toPID) {
  errors::Error last;
  errors::Error err = list_->Read([&](const auto& r) {
    r.Iterate([&](const EntryPtr& e) {
      if (errors::Error copyErr = e->store->CopyForDummy(fromPID, toPID)) last = copyErr;
    });
    return errors::Error();
  });
  return err ? err : last;
}

void CustomFields::RemoveDummy(gen::PartID pid) {
  list_->Read([&](const auto& r) {
    r.Iterate([&](const EntryPtr& e) { e->store->RemoveDummyValue(pid); });
    return errors::Error();
  });
}

errors::Error CustomFields::OnParticipantDeleted(const gen::PartIDList& pids) {
  // Unloaded definitions mean no store holds values yet.
  if (!list_->IsLoaded()) return nullptr;
  return list_->Read([&](const auto& r) {
    r.Iterate([&](const EntryPtr& e) {
      if (pids.empty()) {
        e->store->RemoveAll();
      } else {
        e->store->RemoveValues(pids);
      }
    });
    return errors::Error();
  });
}

errors::Error CustomFields::OnParticipantAdded(gen::PartID pid) { return SetDefaultValues(pid); }

void CustomFields::ReduceMem() {
  if (!list_->IsLoaded()) return;
  list_->Read([](const auto& r) {
    r.Iterate([](const EntryPtr& e) { e->store->ReduceMem(); });
    return errors::Error();
  });
}

}  // namespace omnix::customfields
