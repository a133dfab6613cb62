#include "lib/helpers/general/json_text.h"

#include <algorithm>
#include <tuple>

#include "lib/json/json.h"

namespace omnix::helpers {

void AddJSONStringToBuilder(std::string& e, std::string_view s) { json::AppendString(e, s); }

void MapSlice::Sort() {
  std::sort(Items.begin(), Items.end(),
            [](const MapItem& a, const MapItem& b) { return a.Key < b.Key; });
}

errors::Error MapSlice::AppendMarshalJSON(std::string& out) const {
  const size_t start = out.size();
  out.push_back('{');
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) out.push_back(',');
    json::AppendString(out, Items[i].Key);
    out.push_back(':');
    if (errors::Error err = Items[i].Value.AppendMarshalJSON(out)) {
      out.resize(start);
      return err;
    }
  }
  out.push_back('}');
  return nullptr;
}

errors::Result<std::string> MapSlice::MarshalJSON() const {
  std::string out;
  if (errors::Error err = AppendMarshalJSON(out)) return {{}, std::move(err)};
  return {std::move(out), nullptr};
}

MapSlice NewMapSlice(size_t size) {
  MapSlice m;
  m.Items.reserve(size);
  return m;
}

namespace {

// The body of a peer's error answer as far as it matters here.
struct ErrorBody {
  std::string Error;  // the message
  static constexpr auto JsonFields() { return std::tuple{json::Field("Error", &ErrorBody::Error)}; }
};

}  // namespace

std::string ParseJSONError(std::string_view bts) {
  ErrorBody body;
  if (json::Unmarshal(bts, body) || body.Error.empty()) return std::string(bts);
  return std::move(body.Error);
}

}  // namespace omnix::helpers
