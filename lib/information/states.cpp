// The states source: state number -> name, read once at initialisation.

#include "lib/helpers/filepath.h"
#include "lib/helpers/strconv.h"
#include "lib/information/internal.h"
#include "lib/information/textfile.h"

namespace omnix::information {

errors::Error statesFile::Load() {
  auto [text, err] = ReadFileText(helpers::JoinPath(dir, kStatesFile));
  // Without the file no state is known, which is no failure.
  if (err) return nullptr;
  std::map<int64_t, std::string> m;
  for (const std::string& line : SplitLines(text)) {
    const size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    auto [id, idErr] = helpers::ParseInt(std::string_view(line).substr(0, semi), 10, 64);
    m[idErr ? 0 : id] = line.substr(semi + 1);
  }
  states = std::move(m);
  return nullptr;
}

std::pair<std::string, bool> statesFile::GetStateNameByID(int64_t id) const {
  if (!states) return {"", false};
  auto it = states->find(id);
  if (it == states->end()) return {"", false};
  return {it->second, true};
}

errors::Error statesDB::Load() {
  states.emplace();
  auto [rows, err] = db->Query("SELECT ID, Name FROM states", {});
  if (err) return err;
  for (size_t r = 0; r < rows.rows.size(); ++r) {
    auto [id, idErr] = ScanInt64(rows, r, 0);
    if (idErr) return idErr;
    auto [name, nameErr] = ScanString(rows, r, 1);
    if (nameErr) return nameErr;
    (*states)[id] = std::move(name);
  }
  return nullptr;
}

std::pair<std::string, bool> statesDB::GetStateNameByID(int64_t id) const {
  if (!states) return {"", false};
  auto it = states->find(id);
  if (it == states->end()) return {"", false};
  return {it->second, true};
}

}  // namespace omnix::information
