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

std::string notFoundText(int64_t id) { return helpers::Sprintf("exporter %d not found", id); }

}  // namespace

Exporter::Exporter(model::Exporter data)
    : data_(std::move(data)), lineEnding_(decodeLineEnding(data_.LineEnding)) {}

errors::Result<std::string> Exporter::MarshalJSON() const { return json::Marshal(data_); }

std::shared_ptr<const Exporter> NewExporterFromModel(model::Exporter data) {
  return std::make_shared<const Exporter>(std::move(data));
}

Exporters::Exporters(std::shared_ptr<database::Connection> db,
                     std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const Item& e) { return e->data_.ID; }, kCacheTime,
                [](const Item& a, const Item& b) {
                  if (a->data_.OrderPos != b->data_.OrderPos) {
                    return a->data_.OrderPos < b->data_.OrderPos;
                  }
                  return a->data_.ID < b->data_.ID;
                }),
      db_(std::move(db)),
      la_(std::move(la)) {}

errors::Result<std::vector<Exporters::Item>> Exporters::loader() {
  return gen::LoadTable(
      *la_, {.things = "exporters"}, [this] { return db_->ExportersLoad(); },
      [](const std::shared_ptr<model::Exporter>& e) { return NewExporterFromModel(*e); });
}

errors::Result<std::vector<Exporters::Item>> Exporters::Get() { return getAll(); }

errors::Result<Exporters::Item> Exporters::GetByID(int64_t id) {
  return getByKey(id, *la_, notFoundText);
}

errors::Result<int64_t> Exporters::InsertChange(const model::Exporter& record) {
  return saveRecord(
      record, [this](const model::Exporter& e) { return db_->ExporterCreateOrUpdate(e); },
      NewExporterFromModel,
      [](auto& w, model::Exporter& e) {
        if (e.OrderPos <= 0) {
          int64_t highest = 0;
          w.Iterate([&](const Item& held) { highest = std::max(highest, held->data_.OrderPos); });
          e.OrderPos = highest + 1;
        }
      });
}

errors::Error Exporters::Delete(int64_t id) {
  return deleteByKey(id, *la_, notFoundText,
                     [this](int64_t key) { return db_->ExporterDelete(key); });
}

std::shared_ptr<Exporters> NewExporters(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Exporters>(std::move(db), std::move(la));
}

}  // namespace omnix::exporters
