#include "pdfcraft/parser/parser.h"

#include <algorithm>
#include <limits>

#include "pdfcraft/types/object_stream.h"
#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::parser {

using types::Dictionary;
using types::IndirectObject;
using types::ObjectPtr;
using types::Reference;

namespace {

errors::Error Plain(const char* text) { return errors::Foreign(text); }

errors::Error NotFound(const Reference& ref) {
  return errors::Foreign("object " + std::to_string(ref.Number) + "/" +
                         std::to_string(ref.Generation) + " not found");
}

bool startsWith(std::string_view in, std::string_view prefix) {
  return in.substr(0, prefix.size()) == prefix;
}

// The input after the end of the line at its start: LF, CR LF or a lone CR;
// empty when no line end follows.
std::string_view afterLineEnd(std::string_view in) {
  const size_t i = in.find_first_of("\r\n");
  if (i == std::string_view::npos) return in.substr(in.size());
  if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') return in.substr(i + 2);
  return in.substr(i + 1);
}

// A decimal number of a fixed field; text that is not one counts as 0.
int64_t fieldNumber(std::string_view text) {
  int64_t v = 0;
  return parseInteger(text, v) ? v : 0;
}

// Keys a page tree node never passes to its kids: they describe the node
// itself, and a page that carried its parent's Kids would make the tree
// written again loop back on itself.
bool notInherited(const std::string& key) {
  return key == "Type" || key == "Kids" || key == "Count" || key == "Parent";
}

}  // namespace

// One sorted list instead of a map of lists: a table of 100 000 entries
// would otherwise cost 100 000 allocations for the few look-ups ahead.
void CrossReference::index() {
  byNumber.clear();
  size_t total = 0;
  for (const auto& sec : table.Sections) total += sec.Entries.size();
  byNumber.reserve(total);
  for (size_t s = 0; s < table.Sections.size(); ++s) {
    const auto& sec = table.Sections[s];
    for (size_t e = 0; e < sec.Entries.size(); ++e) {
      byNumber.push_back(Place{sec.Start + static_cast<int64_t>(e), s, e});
    }
  }
  std::stable_sort(byNumber.begin(), byNumber.end(),
                   [](const Place& a, const Place& b) { return a.number < b.number; });
}

std::pair<const CrossReference::Place*, const CrossReference::Place*> CrossReference::find(
    int64_t number) const {
  auto range = std::equal_range(byNumber.begin(), byNumber.end(), Place{number, 0, 0},
                                [](const Place& a, const Place& b) { return a.number < b.number; });
  return {byNumber.data() + (range.first - byNumber.begin()),
          byNumber.data() + (range.second - byNumber.begin())};
}

// ---- New and the whole file ----

errors::Result<std::shared_ptr<Parser>> Parser::New(std::string bytes) {
  return New(std::make_shared<const std::string>(std::move(bytes)));
}

errors::Result<std::shared_ptr<Parser>> Parser::New(std::shared_ptr<const std::string> bytes) {
  if (!bytes) bytes = std::make_shared<const std::string>();
  auto p = std::make_shared<Parser>();
  p->input_ = std::move(bytes);
  if (auto err = p->read()) return {nullptr, err};
  p->finding_.clear();
  p->unpacked_.clear();
  return {std::move(p), nullptr};
}

errors::Error Parser::read() {
  const std::string_view all(*input_);
  const auto fileLength = static_cast<int64_t>(all.size());

  // Header: "%PDF-" and a version number, nothing else on the line.
  const std::string_view line = all.substr(0, all.find_first_of("\r\n"));
  if (!startsWith(line, "%PDF-")) return Plain("file does not have %PDF- prefix");
  const std::string_view versionText = line.substr(5);
  double version = 0;
  if (!versionText.empty() && !isWhite(static_cast<unsigned char>(versionText[0]))) {
    auto v = readValue(versionText);
    if (!v.err && v.rest.empty()) {
      if (const auto* i = types::As<types::Int>(v.value)) version = static_cast<double>(i->Value);
      if (const auto* n = types::As<types::Number>(v.value)) version = n->Value;
    }
  }
  if (!(version > 0)) return Plain("file does not have valid PDF version number");
  file.Version = version;

  // The cross-reference data at the last startxref.
  const size_t sx = all.rfind("startxref");
  if (sx == std::string_view::npos) return Plain("startxref not found");
  auto sxValue = readValue(all.substr(sx + 9));
  const auto* sxInt = types::As<types::Int>(sxValue.value);
  if (sxValue.err || sxInt == nullptr || sxInt->Value < 0 || sxInt->Value >= fileLength) {
    return Plain("startxref value invalid ");
  }
  CrossReference xref;
  bool haveXref = false;
  const std::string_view atXref = all.substr(static_cast<size_t>(sxInt->Value));
  if (auto classic = readXRef(atXref); !classic.err) {
    xref.table = std::move(classic.value);
    haveXref = true;
  } else {
    XRefStreamRead stream = readXRefObj(atXref);
    if (stream.haveTrailer) {
      file.ID = stream.trailer.ID;
      file.Root = stream.trailer.Root;
      file.Info = stream.trailer.Info;
    }
    if (stream.haveTable) {
      xref.table = std::move(stream.table);
      haveXref = true;
    }
  }
  if (haveXref) xref.index();
  const CrossReference* table = haveXref ? &xref : nullptr;

  // Every object from the first byte to the last.
  std::vector<ObjectPtr> remembered;
  std::string_view rest = all;
  while (!rest.empty()) {
    if (startsWith(rest, "%%EOF")) {
      rest.remove_prefix(5);
    } else if (rest[0] == '%') {
      rest = readComment(rest).rest;
    } else if (startsWith(rest, "xref")) {
      auto r = readXRef(rest);
      if (r.err) return r.err;
      rest = r.rest;
    } else if (startsWith(rest, "trailer")) {
      TrailerRead t = readTrailer(rest);
      if (t.err) {
        if (file.Root.Number == 0 || !t.dictionaryRead) return t.err;
      } else {
        file.ID = t.value.ID;
        file.Root = t.value.Root;
        file.Info = t.value.Info;
      }
      rest = t.rest;
    } else if (startsWith(rest, "startxref")) {
      auto v = readValue(rest.substr(9));
      if (v.err) return v.err;
      rest = v.rest;
    } else if (!isWhite(static_cast<unsigned char>(rest[0]))) {
      auto o = readObject(rest, table, fileLength);
      if (o.err) return o.err;
      remembered.push_back(o.value.Data);
      file.AddIndirectObject(std::move(o.value));
      rest = o.rest;
    } else {
      rest.remove_prefix(1);
    }
  }

  for (const auto& obj : remembered) {
    auto [objects, err] = unpackObjectStreams(obj);
    if (err) return err;
    for (auto& o : objects) file.AddIndirectObject(std::move(o));
  }
  return nullptr;
}

// ---- Indirect objects ----

Read<IndirectObject> Parser::readObject(std::string_view in, const CrossReference* xref,
                                        int64_t fileLength) {
  auto number = readWord(in);
  auto generation = readWord(number.rest);
  auto keyword = readWord(generation.rest);
  if (keyword.value != "obj") return {{}, in, Plain("error parsing object header")};
  IndirectObject obj;
  if (!parseInteger(number.value, obj.Number) || obj.Number <= 0 ||
      !parseInteger(generation.value, obj.Generation) || obj.Generation < 0) {
    return {{}, in, Plain("object header invalid")};
  }
  auto value = readAny(keyword.rest);
  if (value.err) return {{}, value.rest, value.err};
  obj.Data = std::move(value.value);
  std::string_view rest = trimLeftWhiteChars(value.rest);

  if (startsWith(rest, "stream")) {
    const std::string_view data = afterLineEnd(rest.substr(6));
    const auto* dict = types::As<Dictionary>(obj.Data);
    if (dict == nullptr) return {{}, rest, Plain("stream does not have dictionary")};
    ObjectPtr lengthObj = dict->Get("Length");
    if (!lengthObj) return {{}, rest, Plain("stream dictionary does not have length")};
    if (const auto* ref = types::As<Reference>(lengthObj)) {
      auto [found, err] = file.GetObject(*ref);
      if (err) {
        auto ahead = findObject(*ref, data, xref, fileLength);
        if (ahead.err) return {{}, rest, ahead.err};
        found = std::move(ahead.value);
      }
      lengthObj = std::move(found);
    }
    const auto* length = types::As<types::Int>(lengthObj);
    if (length == nullptr) return {{}, rest, Plain("stream dictionary Length invalid")};
    if (length->Value < 0 || static_cast<uint64_t>(length->Value) > data.size()) {
      return {{}, rest, Plain("stream length invalid")};
    }
    const auto n = static_cast<size_t>(length->Value);
    auto stream = std::make_shared<types::StreamObject>();
    stream->Dictionary = obj.Data;
    stream->Stream.assign(data.data(), n);
    obj.Data = std::move(stream);
    rest = trimLeftWhiteChars(data.substr(n));
    if (!startsWith(rest, "endstream")) return {{}, rest, Plain("unterminated stream")};
    rest = trimLeftWhiteChars(rest.substr(9));
  }

  rest = trimLeftWhiteChars(rest);
  if (!startsWith(rest, "endobj")) return {{}, rest, Plain("unterminated object")};
  return {std::move(obj), rest.substr(6), nullptr};
}

errors::Result<ObjectPtr> Parser::findObject(const Reference& ref, std::string_view in,
                                             const CrossReference* xref, int64_t fileLength) {
  if (xref == nullptr) return {nullptr, NotFound(ref)};
  const auto [first, last] = xref->find(ref.Number);
  if (first == last) return {nullptr, NotFound(ref)};
  // A look-up that needs itself (a length stored in the object stream whose
  // own length it is, an entry that names its own object stream) would
  // never end.
  if (std::find(finding_.begin(), finding_.end(), ref) != finding_.end()) {
    return {nullptr, Plain("object reference loop")};
  }
  if (finding_.size() >= kMaxLookupDepth) return {nullptr, Plain("object lookup too deep")};
  finding_.push_back(ref);
  struct Pop {
    std::vector<Reference>& v;  // the look-ups in progress
    ~Pop() { v.pop_back(); }
  } pop{finding_};

  for (const CrossReference::Place* place = first; place != last; ++place) {
    const auto& entry = xref->table.Sections[place->section].Entries[place->entry];
    if (entry.Generation != ref.Generation) continue;
    if (entry.StoredInCompressStreamNo > 0) {
      auto [objects, err] = unpackedAhead(entry.StoredInCompressStreamNo, in, xref, fileLength);
      if (err) return {nullptr, err};
      for (const auto& o : *objects) {
        if (o.Number == ref.Number && o.Generation == ref.Generation) return {o.Data, nullptr};
      }
      continue;
    }
    // The input is the end of the file: its first byte is at this offset.
    const int64_t inputStart = fileLength - static_cast<int64_t>(in.size());
    if (entry.Start < inputStart || entry.Start - inputStart >= static_cast<int64_t>(in.size())) {
      continue;
    }
    auto o = readObject(in.substr(static_cast<size_t>(entry.Start - inputStart)), xref, fileLength);
    return {o.value.Data, o.err};
  }
  return {nullptr, NotFound(ref)};
}

errors::Result<const std::vector<IndirectObject>*> Parser::unpackedAhead(int64_t number,
                                                                         std::string_view in,
                                                                         const CrossReference* xref,
                                                                         int64_t fileLength) {
  if (auto it = unpacked_.find(number); it != unpacked_.end()) return {&it->second, nullptr};
  auto [stream, err] = findObject(Reference(number, 0), in, xref, fileLength);
  if (err) return {nullptr, err};
  auto unpacked = unpackObjectStreams(stream);
  if (unpacked.err) return {nullptr, unpacked.err};
  auto& kept = unpacked_[number];
  kept = std::move(unpacked.value);
  return {&kept, nullptr};
}

errors::Result<std::vector<IndirectObject>> Parser::unpackObjectStreams(const ObjectPtr& obj) {
  std::vector<IndirectObject> out;
  const auto* stream = types::As<types::StreamObject>(obj);
  if (stream == nullptr) return {};
  const auto* dict = types::As<Dictionary>(stream->Dictionary);
  // Most streams are contents and images without a Type: they are passed
  // over without reading them as an object stream and making its error.
  if (dict == nullptr || dict->Get("Type") == nullptr) return {};
  types::ObjectStreamDictionary osd;
  if (osd.Read(*dict, &file)) return {};
  auto [data, err] = stream->Decode(&file);
  if (err) return {{}, err};

  // The header's pairs give the numbers; its offsets and First are not
  // needed, the objects follow one another.
  std::vector<int64_t> header;
  std::string_view rest = data;
  for (;;) {
    rest = trimLeftWhiteChars(rest);
    if (rest.empty()) break;
    auto v = readAny(rest);
    if (v.err) return {{}, v.err};
    rest = v.rest;
    const auto* i = types::As<types::Int>(v.value);
    if (out.empty() && i != nullptr && static_cast<int64_t>(header.size() / 2) < osd.N) {
      header.push_back(i->Value);
      continue;
    }
    const size_t pair = out.size() * 2;
    if (pair + 1 >= header.size()) break;
    out.push_back(IndirectObject{header[pair], 0, std::move(v.value)});
  }
  return {std::move(out), nullptr};
}

// ---- Trailer and cross-reference data ----

TrailerRead Parser::readTrailer(std::string_view in) {
  TrailerRead res;
  in = trimLeftWhiteChars(in);
  if (!startsWith(in, "trailer")) {
    res.rest = in;
    res.err = Plain("value is not a trailer");
    return res;
  }
  res.rest = in.substr(7);
  auto d = readDictionary(res.rest);
  if (d.err) {
    res.err = d.err;
    return res;
  }
  res.dictionaryRead = true;
  res.rest = d.rest;
  res.err = res.value.Read(*types::As<Dictionary>(d.value), &file);
  return res;
}

Read<pdffile::XRefTable> Parser::readXRef(std::string_view in) {
  in = trimLeftWhiteChars(in);
  if (!startsWith(in, "xref")) return {{}, in, Plain("value is not a n xref table")};
  pdffile::XRefTable table;
  std::string_view rest = in.substr(4);
  for (;;) {
    rest = trimLeftWhiteChars(rest);
    if (rest.empty()) return {{}, rest, Plain("unexpected end of xref table")};
    if (rest[0] < '0' || rest[0] > '9') return {std::move(table), rest, nullptr};

    const std::string_view line = rest.substr(0, rest.find_first_of("\r\n"));
    const std::string_view entries = afterLineEnd(rest);
    auto first = readWord(line);
    auto second = readWord(first.rest);
    const bool twoWords = !first.value.empty() && !second.value.empty() &&
                          trimLeftWhiteChars(second.rest).empty() && first.rest.size() > 0 &&
                          isWhite(static_cast<unsigned char>(first.rest[0]));
    const int64_t start = fieldNumber(first.value);
    const int64_t count = fieldNumber(second.value);
    // The count comes from the file: it must fit the bytes that follow
    // before anything is allocated for it.
    if (!twoWords || start < 0 || count < 0 || count > static_cast<int64_t>(entries.size() / 20) ||
        start > std::numeric_limits<int64_t>::max() - count) {
      return {{}, rest, Plain("invalid xref table section start")};
    }
    pdffile::XRefTableSection section;
    section.Start = start;
    section.Count = count;
    section.Entries.reserve(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
      const std::string_view e = entries.substr(static_cast<size_t>(k) * 20, 20);
      pdffile::XRefTableEntry entry;
      entry.Start = fieldNumber(e.substr(0, 10));
      entry.Generation = fieldNumber(e.substr(11, 5));
      entry.Free = e[17] == 'f';
      section.Entries.push_back(entry);
    }
    table.Sections.push_back(std::move(section));
    rest = entries.substr(static_cast<size_t>(count) * 20);
  }
}

XRefStreamRead Parser::readXRefObj(std::string_view in) {
  XRefStreamRead res;
  auto o = readObject(in, nullptr, 0);
  if (o.err) return res;
  const auto* stream = types::As<types::StreamObject>(o.value.Data);
  if (stream == nullptr) return res;
  const auto* dict = types::As<Dictionary>(stream->Dictionary);
  if (dict == nullptr) return res;
  if (res.trailer.Read(*dict, &file)) return res;
  res.haveTrailer = true;
  auto [data, err] = stream->Decode(&file);
  if (err) return res;

  // Index: pairs of first number and count.
  std::vector<std::pair<int64_t, int64_t>> index;
  if (ObjectPtr idx = dict->Get("Index")) {
    const auto* arr = types::As<types::Array>(idx);
    if (arr == nullptr || arr->Value.size() % 2 != 0) return res;
    for (size_t i = 0; i < arr->Value.size(); i += 2) {
      const auto* a = types::As<types::Int>(arr->Value[i]);
      const auto* b = types::As<types::Int>(arr->Value[i + 1]);
      if (a == nullptr || b == nullptr) return res;
      index.emplace_back(a->Value, b->Value);
    }
  } else {
    index.emplace_back(0, res.trailer.Size);
  }

  const auto* w = types::As<types::Array>(dict->Get("W"));
  if (w == nullptr || w->Value.size() != 3) return res;
  int64_t widths[3];
  uint64_t entrySize = 0;
  for (int i = 0; i < 3; ++i) {
    const auto* v = types::As<types::Int>(w->Value[i]);
    if (v == nullptr || v->Value < 0) return res;
    widths[i] = v->Value;
    if (__builtin_add_overflow(entrySize, static_cast<uint64_t>(v->Value), &entrySize)) return res;
  }
  // Entries of no bytes at all would let a count from the file run a loop
  // without reading anything.
  if (entrySize == 0 || entrySize > data.size()) return res;

  pdffile::XRefTable table;
  size_t pos = 0;
  for (const auto& [start, count] : index) {
    if (start < 0 || count < 0 || start > std::numeric_limits<int64_t>::max() - count) return res;
    if (static_cast<uint64_t>(count) > (data.size() - pos) / entrySize) return res;
    pdffile::XRefTableSection section;
    section.Start = start;
    section.Count = count;
    section.Entries.reserve(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
      uint32_t fields[3] = {1, 0, 0};
      for (int f = 0; f < 3; ++f) {
        if (widths[f] == 0) continue;
        // Accumulated in 32 bits: a wider field keeps its last four bytes.
        uint32_t v = 0;
        for (int64_t b = 0; b < widths[f]; ++b) {
          v = (v << 8) | static_cast<unsigned char>(data[pos++]);
        }
        fields[f] = v;
      }
      pdffile::XRefTableEntry entry;
      switch (fields[0]) {
        case 0:
          entry.Free = true;
          entry.Generation = fields[2];
          break;
        case 1:
          entry.Start = fields[1];
          entry.Generation = fields[2];
          break;
        case 2:
          entry.StoredInCompressStreamNo = fields[1];
          entry.StoredInCompressStreamIndex = fields[2];
          break;
        default:
          return res;
      }
      section.Entries.push_back(entry);
    }
    table.Sections.push_back(std::move(section));
  }
  res.table = std::move(table);
  res.haveTable = true;
  return res;
}

// ---- Catalog, pages and information ----

errors::Result<types::DocumentCatalog> Parser::GetCatalog() {
  auto [obj, err] = file.GetObject(file.Root);
  if (err) return {{}, err};
  const auto* dict = types::As<Dictionary>(obj);
  if (dict == nullptr) return {{}, Plain("catalog invalid")};
  types::DocumentCatalog catalog;
  if (auto readErr = catalog.Read(*dict)) return {{}, readErr};
  return {std::move(catalog), nullptr};
}

errors::Error Parser::collectPages(const types::DictionaryPtr& node, int depth,
                                   std::vector<const Dictionary*>& path, size_t& visits,
                                   std::vector<types::Page>& out) {
  // A tree visits each object once; more visits than objects in the file
  // mean that kids are shared over and over, which could multiply without
  // end.
  if (++visits > file.GetObjects().size()) return Plain("page tree too large");
  if (depth > kMaxNesting) return Plain("page tree too deep");
  ObjectPtr type = node->Get("Type");
  if (!type) return Plain("page tree item does not have Type");
  const auto* name = types::As<types::Name>(type);
  if (name == nullptr) return Plain("page tree item Type is not Name");
  if (name->Value == "Page") {
    types::Page page;
    if (auto err = page.Read(*node, &file)) return err;
    out.push_back(std::move(page));
    return nullptr;
  }
  if (name->Value != "Pages") {
    return errors::Foreign("unknown page tree item type " + name->Value);
  }
  types::PageTreeNode tree;
  if (auto err = tree.Read(*node)) return err;
  path.push_back(node.get());
  for (const auto& kidRef : tree.Kids) {
    auto [kidObj, err] = file.GetObject(kidRef);
    if (err) return err;
    auto kid = std::dynamic_pointer_cast<Dictionary>(kidObj);
    if (!kid) return Plain("kid object is not a dictionary");
    if (std::find(path.begin(), path.end(), kid.get()) != path.end()) {
      return Plain("page tree has a loop");
    }
    for (const auto& [key, value] : node->Value) {
      if (notInherited(key) || kid->Value.count(key) != 0) continue;
      kid->Value.emplace(key, value);
    }
    if (auto kidErr = collectPages(kid, depth + 1, path, visits, out)) return kidErr;
  }
  path.pop_back();
  return nullptr;
}

errors::Result<std::vector<types::Page>> Parser::GetAllPages() {
  auto [catalog, err] = GetCatalog();
  if (err) return {{}, err};
  auto [rootObj, rootErr] = file.GetObject(catalog.Pages);
  if (rootErr) return {{}, rootErr};
  auto root = std::dynamic_pointer_cast<Dictionary>(rootObj);
  if (!root) return {{}, Plain("catalog pages is not a dictionary")};
  std::vector<types::Page> pages;
  std::vector<const Dictionary*> path;
  size_t visits = 0;
  if (auto collectErr = collectPages(root, 0, path, visits, pages)) return {{}, collectErr};
  return {std::move(pages), nullptr};
}

errors::Result<types::Page> Parser::GetPage(int64_t no) {
  if (no <= 0) return {{}, Plain("invalid page no")};
  auto [pages, err] = GetAllPages();
  if (err) return {{}, err};
  if (static_cast<uint64_t>(no) > pages.size()) return {{}, Plain("invalid page no")};
  return {std::move(pages[static_cast<size_t>(no - 1)]), nullptr};
}

errors::Result<types::InformationDictionary> Parser::Info() {
  auto [obj, err] = file.GetObject(file.Info);
  if (err) return {{}, err};
  const auto* dict = types::As<Dictionary>(obj);
  if (dict == nullptr) return {{}, Plain("info is not a dictionary")};
  types::InformationDictionary info;
  if (auto readErr = info.Read(*dict, &file)) return {{}, readErr};
  return {std::move(info), nullptr};
}

}  // namespace omnix::pdfcraft::parser
