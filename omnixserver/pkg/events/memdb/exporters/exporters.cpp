#include "omnixserver/pkg/events/memdb/exporters/exporters.h"

#include <algorithm>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "lib/json/codec.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::exporters {

namespace {

std::string decodeLineEnding(std::string_view name) {
  const std::string upper = helpers::ToUpper(name);
  if (upper == "CR") return "\r";
  if (upper == "LF") return "\n";
  if (upper == "TAB") return "\t";
  if (upper == "CRLF") return "\r\n";
  return "";
}

}  // namespace

Exporter::Exporter(model::Exporter data)
    : data_(std::move(data)), lineEnding_(decodeLineEnding(data_.LineEnding)) {}

errors::Result<std::string> Exporter::MarshalJSON() const { return json::Marshal(data_); }

std::shared_ptr<const Exporter> NewExporterFromModel(model::Exporter data) {
  return std::make_shared<const Exporter>(std::move(data));
}

Exporters::Exporters(std::shared_ptr<database::Connection> db,
                     std::shared_ptr<gen::LogAugmentor> la)
    : db_(std::move(db)), la_(std::move(la)) {
  list_ = locked::NewList<Item, int64_t>([this] { return loader(); },
                                         [](const Item& e) { return e->data_.ID; }, kCacheTime);
  list_->SetSorter([](const Item& a, const Item& b) {
    if (a->data_.OrderPos != b->data_.OrderPos) return a->data_.OrderPos < b->data_.OrderPos;
    return a->data_.ID < b->data_.ID;
  });
}

errors::Result<std::vector<Exporters::Item>> Exporters::loader() {
  return gen::LoadTable(
      *la_, {.things = "exporters"}, [this] { return db_->ExportersLoad(); },
      [](const std::shared_ptr<model::Exporter>& e) { return NewExporterFromModel(*e); });
}

errors::Error Exporters::notFound(int64_t id, int64_t errNo) const {
  return gen::NotFound(helpers::Sprintf("exporter %d not found", id), errNo, *la_);
}

errors::Result<std::vector<Exporters::Item>> Exporters::Get() {
  std::vector<Item> all;
  errors::Error err = list_->Read([&](auto& r) {
    all = r.GetAll();
    return errors::Error();
  });
  return {std::move(all), err};
}

errors::Result<Exporters::Item> Exporters::GetByID(int64_t id) {
  Item found;
  errors::Error err = list_->Read([&](auto& r) -> errors::Error {
    auto [e, ok] = r.GetByPK(id);
    if (!ok) return notFound(id, gen::kErrNoNotFound);
    found = std::move(e);
    return nullptr;
  });
  return {std::move(found), err};
}

errors::Result<int64_t> Exporters::InsertChange(const model::Exporter& record) {
  model::Exporter copy = record;
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    if (copy.OrderPos <= 0) {
      int64_t highest = 0;
      w.Iterate([&](const Item& held) { highest = std::max(highest, held->data_.OrderPos); });
      copy.OrderPos = highest + 1;
    }
    auto [id, storeErr] = db_->ExporterCreateOrUpdate(copy);
    if (storeErr) return storeErr;
    copy.ID = id;
    w.AddOrUpdate(NewExporterFromModel(copy));
    return nullptr;
  });
  return {err ? record.ID : copy.ID, err};
}

errors::Error Exporters::Delete(int64_t id) {
  return list_->Write([&](auto& w) -> errors::Error {
    if (!w.GetByPK(id).second) return notFound(id, gen::kErrNoBadRequest);
    if (errors::Error err = db_->ExporterDelete(id)) return err;
    w.RemovePK(id);
    return nullptr;
  });
}

std::shared_ptr<Exporters> NewExporters(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Exporters>(std::move(db), std::move(la));
}

}  // namespace omnix::exporters
