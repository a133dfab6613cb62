#include "pdfcraft/pdffile/file.h"

#include <charconv>
#include <cstring>

namespace omnix::pdfcraft::pdffile {

namespace {

errors::Error Plain(const char* text) { return errors::Foreign(text); }

// The second line: a comment of four bytes above 127 tells transfer programs
// that the file is binary.
constexpr std::string_view kMarker = "%\xFA\xFB\xFC\xFD\n";

}  // namespace

errors::Result<int64_t> StringWriter::Write(std::string_view bytes) {
  out_.append(bytes);
  return {static_cast<int64_t>(bytes.size()), nullptr};
}

errors::Result<int64_t> FileWriter::Write(std::string_view bytes) {
  const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f_);
  if (n != bytes.size()) return {static_cast<int64_t>(n), Plain("write failed")};
  return {static_cast<int64_t>(n), nullptr};
}

// ---- Cross-reference table ----

void XRefTableEntry::AppendRawBytes(std::string& out) const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%010lld %05lld %c \n", static_cast<long long>(Start),
                static_cast<long long>(Generation), Free ? 'f' : 'n');
  out.append(buf);
}

void XRefTableSection::AppendRawBytes(std::string& out) const {
  if (Entries.empty()) return;
  types::AppendInt(out, Start);
  out.push_back(' ');
  types::AppendInt(out, Count);
  out.push_back('\n');
  for (const auto& e : Entries) e.AppendRawBytes(out);
}

void XRefTable::add(int64_t number, int64_t generation, bool free, int64_t offset) {
  if (Sections.empty() || number != Sections.back().Start + Sections.back().Count) {
    Sections.push_back(XRefTableSection{number, 0, {}});
  }
  auto& s = Sections.back();
  ++s.Count;
  s.Entries.push_back(XRefTableEntry{offset, generation, free, 0, 0});
}

void XRefTable::AppendRawBytes(std::string& out) const {
  out.append("xref\n");
  for (const auto& s : Sections) s.AppendRawBytes(out);
}

// ---- Update ----

UpdateWritten Update::writeTo(Writer& w, int64_t start) {
  UpdateWritten res;
  xRefTable.clear();
  xRefTable.add(0, 65535, true, 0);
  std::string buf;
  for (const auto& obj : Objects) {
    xRefTable.add(obj.Number, obj.Generation, false, start + res.n);
    buf.clear();
    obj.AppendRawBytes(buf);
    auto [n, err] = w.Write(buf);
    res.n += n;
    if (err) {
      res.err = err;
      return res;
    }
    if (trailer.Size < obj.Number + 1) trailer.Size = obj.Number + 1;
  }
  res.xrefOffset = start + res.n;
  buf.clear();
  xRefTable.AppendRawBytes(buf);
  trailer.AppendRawBytes(buf);
  auto [n, err] = w.Write(buf);
  res.n += n;
  res.err = err;
  return res;
}

// ---- File ----

Reference File::AddObject(ObjectPtr obj) {
  const int64_t number = objects_.empty() ? 1 : objects_.back().Number + 1;
  AddIndirectObject(IndirectObject{number, 0, std::move(obj)});
  return Reference(number, 0);
}

// The index is kept current on every addition, so that a parser adding
// thousands of objects between look-ups never rebuilds it.
void File::AddIndirectObject(IndirectObject obj) {
  index_[Key{obj.Number, obj.Generation}] = objects_.size();
  objects_.push_back(std::move(obj));
}

errors::Result<ObjectPtr> File::GetObject(const Reference& ref) const {
  auto it = index_.find(Key{ref.Number, ref.Generation});
  if (it == index_.end()) {
    return {nullptr, errors::Foreign("object " + std::to_string(ref.Number) + "/" +
                                     std::to_string(ref.Generation) + " not found")};
  }
  return {objects_[it->second].Data, nullptr};
}

errors::Result<ObjectPtr> File::ResolveReference(const ObjectPtr& obj) {
  if (const auto* r = types::As<Reference>(obj)) return GetObject(*r);
  return {obj, nullptr};
}

std::string VersionText(double version) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, version);
  (void)ec;
  std::string text(buf, end);
  // "%PDF-2" is no header to readers (qpdf takes it for 1.2).
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Per object number only the object added last is written, with one table
// entry: readers take the first of several, so an older copy written first
// would hide what was changed in memory.
errors::Result<int64_t> File::WriteTo(Writer& w) const {
  if (Version == 0) return {0, Plain("no pdf version set")};
  std::unordered_map<int64_t, size_t> last;
  last.reserve(objects_.size());
  for (size_t i = 0; i < objects_.size(); ++i) last[objects_[i].Number] = i;

  Update update;
  update.Objects.reserve(last.size());
  for (size_t i = 0; i < objects_.size(); ++i) {
    const auto& obj = objects_[i];
    if (last[obj.Number] != i) continue;
    RawIndirectObject raw{obj.Number, obj.Generation, {}};
    if (obj.Data) obj.Data->AppendRawBytes(raw.Data);
    update.Objects.push_back(std::move(raw));
  }
  update.trailer.Root = Root;
  update.trailer.Info = Info;
  update.trailer.ID = ID;

  int64_t total = 0;
  const std::string header = "%PDF-" + VersionText(Version) + "\n";
  for (std::string_view part : {std::string_view(header), kMarker}) {
    auto [n, err] = w.Write(part);
    if (err) return {total, err};
    total += n;
  }
  UpdateWritten body = update.writeTo(w, total);
  if (body.err) return {total, body.err};
  total += body.n;
  std::string end = "startxref\n";
  types::AppendInt(end, body.xrefOffset);
  end.append("\n%%EOF\n");
  auto [n, err] = w.Write(end);
  if (err) return {total, err};
  return {total + n, nullptr};
}

}  // namespace omnix::pdfcraft::pdffile
