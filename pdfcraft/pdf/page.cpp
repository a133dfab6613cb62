#include "pdfcraft/pdf/page.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::pdf {

using types::Dictionary;
using types::ObjectPtr;
using types::Reference;

// ---- Tracked colour ----

bool graphicsStateColor::Equal(std::string_view name, std::string_view addName,
                               const std::vector<double>& values) const {
  if (Name != name || AddName != addName || Values.size() != values.size()) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    // A NaN compares unequal to everything, itself included.
    if (!(Values[i] == values[i])) return false;
  }
  return true;
}

bool graphicsStateColor::SetIfNotEqual(std::string_view name, std::string_view addName,
                                       std::vector<double> values) {
  if (Equal(name, addName, values)) return false;
  Name = name;
  AddName = addName;
  Values = std::move(values);
  return true;
}

// ---- Page ----

Page::Page(double width, double height) { Data.MediaBox = types::Rectangle(0, 0, width, height); }

std::shared_ptr<Page> NewPage(double width, double height) {
  return std::make_shared<Page>(width, height);
}

types::ResourceDictionary& Page::resources() {
  auto* res = types::As<types::ResourceDictionary>(Data.Resources);
  if (res == nullptr) {
    auto made = std::make_shared<types::ResourceDictionary>();
    res = made.get();
    Data.Resources = std::move(made);
  }
  return *res;
}

namespace {

// The entry's dictionary, made and stored when the entry holds none.
Dictionary& entryDict(ObjectPtr& entry) {
  auto* d = types::As<Dictionary>(entry);
  if (d == nullptr) {
    auto made = std::make_shared<Dictionary>();
    d = made.get();
    entry = std::move(made);
  }
  return *d;
}

// The key whose value matches, else a new key prefix + (entries + 1) with
// value stored under it.
template <class Match>
std::string nameFor(Dictionary& dict, const char* prefix, Match match, const ObjectPtr& value) {
  for (const auto& [key, v] : dict.Value) {
    if (v && match(*v)) return key;
  }
  std::string key(prefix);
  key.append(std::to_string(dict.Value.size() + 1));
  dict.Set(key, value);
  return key;
}

}  // namespace

void Page::AddProcSets(std::initializer_list<std::string_view> names) {
  auto& res = resources();
  auto* arr = types::As<types::Array>(res.ProcSet);
  if (arr == nullptr) {
    auto made = std::make_shared<types::Array>();
    arr = made.get();
    res.ProcSet = std::move(made);
  }
  for (auto n : names) {
    bool have = false;
    for (const auto& e : arr->Value) {
      const auto* ps = types::As<types::ProcedureSet>(e.get());
      if (ps != nullptr && ps->Value == n) {
        have = true;
        break;
      }
    }
    if (!have) arr->Value.push_back(std::make_shared<types::ProcedureSet>(std::string(n)));
  }
}

std::string Page::AddFont(const FontHandler& font) {
  const Reference ref = font.Reference();
  auto& dict = entryDict(resources().Font);
  return nameFor(
      dict, "F", [&](const types::Object& v) { return ref.Equal(&v); }, types::MakeRef(ref));
}

std::string Page::AddXObject(const Reference& ref) {
  auto& dict = entryDict(resources().XObject);
  return nameFor(
      dict, "img", [&](const types::Object& v) { return ref.Equal(&v); }, types::MakeRef(ref));
}

std::string Page::AddExtGState(const types::DictionaryPtr& state) {
  auto& dict = entryDict(resources().ExtGState);
  return nameFor(
      dict, "GS", [&](const types::Object& v) { return state->Equal(&v); }, state);
}

void Page::AddCommand(std::string_view opName, const std::vector<ObjectPtr>& operands) {
  begin();
  for (const auto& o : operands) {
    if (o) {
      o->AppendRawBytes(content_);
    } else {
      content_.append("null");
    }
    content_.push_back(' ');
  }
  op(opName);
}

std::vector<std::string> Page::Commands() const {
  std::vector<std::string> out;
  if (commands_ == 0) return out;
  size_t start = 0;
  while (true) {
    const size_t end = content_.find('\n', start);
    if (end == std::string::npos) {
      out.push_back(content_.substr(start));
      break;
    }
    out.push_back(content_.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

errors::Result<Reference> Page::create(pdffile::File& file, int64_t threshold) {
  if (!Data.Contents) {
    std::vector<std::string> filters;
    if (static_cast<int64_t>(content_.size()) >= threshold) filters.emplace_back("FlateDecode");
    auto [stream, err] = types::NewStream(content_, filters);
    if (err) return {{}, err};
    Data.Contents = types::MakeRef(file.AddObject(stream));
  }
  return {file.AddObject(std::make_shared<types::Page>(Data)), nullptr};
}

// ---- Command writing ----
//
// Commands are written straight into the content buffer: one command per
// line, operands in PDF syntax each followed by a space. No line can hold a
// line feed of its own (strings and names escape it), so the buffer is the
// list of commands joined by line feeds.

void Page::begin() {
  if (commands_++ > 0) content_.push_back('\n');
}
void Page::num(double v) {
  AppendReal(content_, v);
  content_.push_back(' ');
}

// Most operands lie within a hair of a six-decimal value (25, 0.5, 12.25,
// 0.1). Below 1e6 the product v * 1e6 is off the exact one by at most 1.2e-4,
// so when it lies within 1e-3 of an integer n, v is far nearer to n / 1e6
// than to any other six-decimal value, and n / 1e6 is exactly what the fixed
// form with six decimals rounds to. Writing n with integer conversions
// skips the slower fixed-precision one; every other value goes through it.
void AppendReal(std::string& out, double v) {
  constexpr double kScale = 1e6;
  if (std::fabs(v) < 1e6) {
    const double scaled = v * kScale;
    const double n = std::nearbyint(scaled);
    if (std::fabs(scaled - n) < 1e-3) {
      auto units = static_cast<int64_t>(std::fabs(n));
      if (std::signbit(v)) out.push_back('-');
      char buf[32];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, units / 1000000);
      (void)ec;
      out.append(buf, end);
      int64_t frac = units % 1000000;
      if (frac != 0) {
        int digits = 6;
        while (frac % 10 == 0) {
          frac /= 10;
          --digits;
        }
        char f[6];
        for (int i = digits - 1; i >= 0; --i) {
          f[i] = static_cast<char>('0' + frac % 10);
          frac /= 10;
        }
        out.push_back('.');
        out.append(f, static_cast<size_t>(digits));
      }
      return;
    }
  }
  types::AppendNumber(out, v);
}
void Page::integer(int64_t v) {
  types::AppendInt(content_, v);
  content_.push_back(' ');
}
void Page::name(std::string_view v) {
  types::AppendName(content_, v);
  content_.push_back(' ');
}
void Page::op(std::string_view v) { content_.append(v); }

std::string Page::encode(std::string_view s) const {
  if (currFont_) return currFont_->Encode(s);
  return std::string(s);
}

}  // namespace omnix::pdfcraft::pdf
