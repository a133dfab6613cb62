#include "pdfcraft/builder.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>
#include <utility>

#include "lib/helpers/strconv.h"
#include "lib/helpers/unicode.h"

namespace omnix::pdfcraft {

namespace {

errors::Error Fail(std::string text) { return errors::Foreign(std::move(text)); }

// A two-digit hexadecimal byte, or -1.
int hexByte(std::string_view s) {
  int v = 0;
  for (const char c : s) {
    v *= 16;
    if (c >= '0' && c <= '9') {
      v += c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v += c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v += c - 'A' + 10;
    } else {
      return -1;
    }
  }
  return v;
}

// The parts of s between its commas.
std::vector<std::string_view> splitCommas(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, comma - start));
    start = comma + 1;
  }
}

// Each part trimmed and read as a decimal integer within 0 to max.
bool readComponents(const std::vector<std::string_view>& parts, int64_t max,
                    std::vector<int64_t>& out) {
  for (const auto part : parts) {
    auto [v, err] = helpers::ParseInt(helpers::TrimSpace(part), 10, 64);
    if (err || v < 0 || v > max) return false;
    out.push_back(v);
  }
  return true;
}

}  // namespace

double Length::Pt() const {
  switch (Unit) {
    case kMillimetres:
      return Value * 2.83464567;
    case kInches:
      return Value * 72;
    default:
      return Value;
  }
}

double Length::Mm() const {
  switch (Unit) {
    case kPoints:
      return Value * 25.4 / 72;
    case kInches:
      return Value * 25.4;
    default:
      return Value;
  }
}

PageSize GetStandardPageSize(StandardPageSize size, bool landscape) {
  PageSize ps;
  switch (size) {
    case 0:
      ps = {Mm(841), Mm(1189)};
      break;
    case 1:
      ps = {Mm(594), Mm(841)};
      break;
    case 2:
      ps = {Mm(420), Mm(594)};
      break;
    case 3:
      ps = {Mm(297), Mm(420)};
      break;
    case 4:
      ps = {Mm(210), Mm(297)};
      break;
    case 5:
      ps = {Mm(148), Mm(210)};
      break;
    case 6:
      ps = {Mm(105), Mm(148)};
      break;
    case 7:
      ps = {Mm(74), Mm(105)};
      break;
    case 8:
      ps = {In(8.5), In(11)};
      break;
    case 9:
      ps = {In(8.5), In(14)};
      break;
    default:
      ps = {Pt(0), Pt(0)};
  }
  if (landscape) std::swap(ps.Width, ps.Height);
  return ps;
}

const ColorRGB ColorRGBBlack(0, 0, 0);

void ColorRGB::Build(pdf::Page& page, bool stroke) const {
  const double r = static_cast<double>(R) / 256;
  const double g = static_cast<double>(G) / 256;
  const double b = static_cast<double>(B) / 256;
  if (stroke) {
    page.Color_RG(r, g, b);
  } else {
    page.Color_rg(r, g, b);
  }
}

void ColorCMYK::Build(pdf::Page& page, bool stroke) const {
  const double c = static_cast<double>(C) / 100;
  const double m = static_cast<double>(M) / 100;
  const double y = static_cast<double>(Y) / 100;
  const double k = static_cast<double>(K) / 100;
  if (stroke) {
    page.Color_K(c, m, y, k);
  } else {
    page.Color_k(c, m, y, k);
  }
}

std::shared_ptr<ColorRGB> NewColorRGB(int64_t r, int64_t g, int64_t b) {
  return std::make_shared<ColorRGB>(r, g, b);
}

std::shared_ptr<ColorCMYK> NewColorCMYK(int64_t c, int64_t m, int64_t y, int64_t k) {
  return std::make_shared<ColorCMYK>(c, m, y, k);
}

errors::Result<std::shared_ptr<Color>> ParseColor(std::string_view s) {
  if (s.size() >= 7 && s[0] == '#') {
    const int r = hexByte(s.substr(1, 2));
    const int g = hexByte(s.substr(3, 2));
    const int b = hexByte(s.substr(5, 2));
    if (r >= 0 && g >= 0 && b >= 0) return {NewColorRGB(r, g, b), nullptr};
  }
  const auto parts = splitCommas(s);
  if (parts.size() == 1) {
    // Read as it stands: a blank around the number makes it unreadable.
    auto [n, err] = helpers::ParseInt(parts[0], 10, 64);
    if (!err) return {NewColorRGB(n % 256, (n / 256) % 256, n / 65536), nullptr};
  } else if (parts.size() == 3) {
    std::vector<int64_t> v;
    if (readComponents(parts, 255, v)) return {NewColorRGB(v[0], v[1], v[2]), nullptr};
  } else if (parts.size() == 4) {
    std::vector<int64_t> v;
    if (readComponents(parts, 100, v)) return {NewColorCMYK(v[0], v[1], v[2], v[3]), nullptr};
  }
  return {nullptr, Fail("unknown color format")};
}

errors::Result<std::string> DashPattern::Build(pdf::Page& page) const {
  std::vector<double> array;
  array.reserve(Array.size());
  for (const auto& l : Array) array.push_back(l.Pt());
  page.GraphicsState_d(std::move(array), Phase.Pt());
  return {};
}

DashPattern NewDashPattern(Length phase, std::vector<Length> array) {
  return DashPattern{phase, std::move(array)};
}

void Page::AddElement(std::shared_ptr<const Element> element) {
  elements_.push_back(std::move(element));
}

void Page::AddElement(std::vector<std::shared_ptr<const Element>> elements) {
  for (auto& e : elements) elements_.push_back(std::move(e));
}

errors::Result<std::vector<std::string>> Page::build(pdf::Page& p) const {
  p.Data.Rotate = Rotate;
  std::vector<std::string> warnings;
  for (const auto& e : elements_) {
    auto [warning, err] = e->Build(p);
    if (err) return {{}, err};
    if (!warning.empty()) warnings.push_back(std::move(warning));
  }
  return {std::move(warnings), nullptr};
}

std::shared_ptr<Page> NewPage(PageSize size) { return std::make_shared<Page>(size); }

Builder::Builder() : file_(pdf::NewFile()) {}

std::unique_ptr<Builder> New() { return std::make_unique<Builder>(); }

std::shared_ptr<Page> Builder::NewPage(PageSize size) {
  auto page = pdfcraft::NewPage(size);
  pages_.push_back(page);
  currPage_ = page;
  return page;
}

void Builder::AddElement(std::shared_ptr<const Element> element) {
  if (!currPage_) NewPage(GetStandardPageSize(kA4, false));
  currPage_->AddElement(std::move(element));
}

void Builder::AddElement(std::vector<std::shared_ptr<const Element>> elements) {
  if (!currPage_) NewPage(GetStandardPageSize(kA4, false));
  currPage_->AddElement(std::move(elements));
}

errors::Error Builder::SelectPage(int64_t pageNo) {
  if (pageNo < 1 || pageNo > PageCount()) {
    return Fail("page " + std::to_string(pageNo) + " not found");
  }
  currPage_ = pages_[static_cast<size_t>(pageNo - 1)];
  return nullptr;
}

errors::Result<int64_t> Builder::WriteTo(pdffile::Writer& w) {
  file_->Version = Version;
  file_->Info = Info;
  file_->ID = ID;
  std::vector<std::shared_ptr<pdf::Page>> targets;
  targets.reserve(pages_.size());
  for (const auto& page : pages_) {
    targets.push_back(file_->NewPage(page->Width.Pt(), page->Height.Pt()));
  }

  const size_t count = pages_.size();
  size_t n = WorkerRoutines <= 0 ? 1 : static_cast<size_t>(WorkerRoutines);
  n = std::min(n, count);
  std::vector<errors::Error> slots(n);
  std::vector<std::string> warnings;
  std::mutex warningsMux;
  // Each worker's share is fixed (every n-th page), so no page is touched by
  // two threads and no queue is needed.
  const auto work = [&](size_t z) {
    for (size_t i = z; i < count; i += n) {
      auto [pageWarnings, err] = pages_[i]->build(*targets[i]);
      if (err) {
        slots[z] = err;
        return;
      }
      if (pageWarnings.empty()) continue;
      const std::string prefix = "Page " + std::to_string(i + 1) + ": ";
      std::lock_guard lock(warningsMux);
      for (const auto& warning : pageWarnings) warnings.push_back(prefix + warning);
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(n);
  for (size_t z = 0; z < n; ++z) workers.emplace_back(work, z);
  for (auto& t : workers) t.join();

  for (const auto& err : slots) {
    if (err) return {0, err};
  }
  if (!warnings.empty()) {
    std::string text;
    for (size_t i = 0; i < warnings.size(); ++i) {
      if (i > 0) text += '\n';
      text += warnings[i];
    }
    if (auto err = file_->AddMetaData(std::move(text), "")) return {0, err};
  }
  file_->CompressStreamsThreshold = CompressStreamsThreshold;
  return file_->WriteTo(w);
}

errors::Result<std::string> Builder::Build() {
  std::string out;
  pdffile::StringWriter w(out);
  auto [n, err] = WriteTo(w);
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

errors::Result<Form> Builder::NewFormFromPage(const Page& page) {
  const double width = page.Width.Pt();
  const double height = page.Height.Pt();
  auto p = pdf::NewPage(width, height);
  for (const auto& e : page.Elements()) {
    auto [warning, err] = e->Build(*p);
    if (err) return {{}, err};
  }
  auto [ref, err] = file_->NewFormFromPage(*p);
  if (err) return {{}, err};
  Form form;
  form.BBox = types::Rectangle(0, 0, width, height);
  form.FormRef = ref;
  return {form, nullptr};
}

errors::Result<Form> Builder::NewCapturedPage(const types::Page& sourcePage,
                                              const std::shared_ptr<pdffile::File>& sourceFile) {
  auto [ref, err] = file_->NewCapturedPage(sourceFile, sourcePage);
  if (err) return {{}, err};
  Form form;
  form.BBox = sourcePage.MediaBox;
  form.FormRef = ref;
  return {form, nullptr};
}

errors::Result<std::shared_ptr<pdf::CompositeFont>> Builder::NewCompositeFont(std::string data) {
  return pdf::NewCompositeFontFromTTF(*file_, std::move(data), nullptr);
}

errors::Result<pdf::Image> Builder::NewImage(std::shared_ptr<const std::string> data) {
  return pdf::newImage(*file_, std::move(data), false);
}

errors::Result<pdf::Image> Builder::NewImageConcurrent(std::shared_ptr<const std::string> data) {
  return pdf::newImage(*file_, std::move(data), true);
}

errors::Result<std::shared_ptr<pdf::CompositeFontOTF>> Builder::NewCompositeFontFromOTF(
    std::string data) {
  return pdf::NewCompositeFontFromOTF(*file_, std::move(data));
}

errors::Error Builder::AddAssociatedFile(std::string data, const std::string& relationship,
                                         const std::string& desc, const std::string& uf,
                                         const std::string& f, const std::string& mimeType) {
  auto [ref, err] = file_->AddAssociatedFile(std::move(data), relationship, desc, uf, f, mimeType);
  return err;
}

}  // namespace omnix::pdfcraft
