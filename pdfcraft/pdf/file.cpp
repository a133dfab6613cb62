#include "pdfcraft/pdf/file.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "pdfcraft/types/stream.h"
#include "pdfcraft/types/xobjects.h"

namespace omnix::pdfcraft::pdf {

using types::Reference;

namespace {

errors::Error Fail(const char* text) { return errors::Foreign(text); }

// The current time with the machine's zone offset.
types::Date Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return types::Date(std::chrono::time_point_cast<std::chrono::nanoseconds>(now),
                     std::chrono::seconds(local.tm_gmtoff));
}

// A Flate-compressed form of content with the box and resources.
errors::Result<Reference> addForm(pdffile::File& file, std::string content,
                                  const types::Rectangle& bbox, types::ObjectPtr resources) {
  auto [stream, err] =
      types::NewStream(std::move(content), std::vector<std::string>{"FlateDecode"});
  if (err) return {{}, err};
  auto form = std::make_shared<types::Form>();
  form->Dictionary = *types::As<types::StreamDictionary>(stream->Dictionary);
  form->Stream = std::move(stream->Stream);
  form->BBox = bbox;
  form->Resources = std::move(resources);
  return {file.AddObject(form), nullptr};
}

// A reference chain that ends in another reference is followed this far; a
// content value is a stream or an array of them, never a long chain.
constexpr int kMaxContentHops = 32;

}  // namespace

File::File()
    : catalog_(std::make_shared<types::DocumentCatalog>()),
      pageTree_(std::make_shared<types::PageTreeNode>()) {
  creator_.Version = Version;
  // The catalog and the tree go in as the objects themselves: what is set on
  // them later (metadata, attached files, kids) is what gets written.
  creator_.Root = creator_.AddObject(catalog_);
  catalog_->Pages = creator_.AddObject(pageTree_);
}

std::shared_ptr<Page> File::NewPage(double width, double height) {
  auto page = pdf::NewPage(width, height);
  Pages.push_back(page);
  return page;
}

errors::Result<int64_t> File::WriteTo(pdffile::Writer& w) {
  // Writing adds the information dictionary and every page to the object
  // file, so a second run would write each of them twice.
  if (written_) return {0, Fail("file already written")};
  written_ = true;
  for (const auto& font : fonts_) {
    if (auto err = font->finish()) return {0, err};
  }
  if (Info.Producer.empty()) Info.Producer = kProducer;
  if (Info.CreationDate.IsZero()) Info.CreationDate = Now();
  creator_.Version = Version;
  creator_.ID = ID;
  creator_.Info = creator_.AddObject(std::make_shared<types::InformationDictionary>(Info));
  for (const auto& page : Pages) {
    page->Data.Parent = catalog_->Pages;
    auto [ref, err] = page->create(creator_, CompressStreamsThreshold);
    if (err) return {0, err};
    pageTree_->Kids.push_back(ref);
  }
  return creator_.WriteTo(w);
}

errors::Error File::AddMetaData(std::string data, const std::string& subtype) {
  auto [stream, err] = types::NewStream(std::move(data), std::vector<std::string>{});
  if (err) return err;
  auto meta = std::make_shared<types::MetaData>();
  meta->Dictionary = *types::As<types::StreamDictionary>(stream->Dictionary);
  meta->Stream = std::move(stream->Stream);
  meta->Subtype = subtype;
  catalog_->Metadata = creator_.AddObject(meta);
  return nullptr;
}

errors::Result<Reference> File::AddAssociatedFile(std::string data, const std::string& relationship,
                                                  const std::string& desc, const std::string& uf,
                                                  const std::string& f,
                                                  const std::string& mimeType) {
  // The name tree is checked before anything is added, so that a refused
  // file leaves no half-attached objects behind.
  auto* names = types::As<types::Dictionary>(catalog_->Names);
  if (catalog_->Names && names == nullptr) return {{}, Fail("Names is not a Dictionary")};
  types::Dictionary* embedded = nullptr;
  types::Array* list = nullptr;
  if (names != nullptr) {
    const auto ef = names->Get("EmbeddedFiles");
    embedded = types::As<types::Dictionary>(ef);
    if (ef && embedded == nullptr) return {{}, Fail("EmbeddedFiles is not a Dictionary")};
    if (embedded != nullptr) {
      const auto n = embedded->Get("Names");
      list = types::As<types::Array>(n);
      if (n && list == nullptr) return {{}, Fail("Names is not an Array")};
    }
  }
  const auto size = static_cast<int64_t>(data.size());
  auto [stream, err] = types::NewStream(std::move(data), std::vector<std::string>{"FlateDecode"});
  if (err) return {{}, err};

  auto file = std::make_shared<types::EmbeddedFile>();
  file->Dictionary = *types::As<types::StreamDictionary>(stream->Dictionary);
  file->Stream = std::move(stream->Stream);
  file->Subtype = mimeType;
  file->Params = std::make_shared<types::Dictionary>(types::Dictionary::Map{
      {"ModDate", std::make_shared<types::Date>(Now())}, {"Size", types::MakeInt(size)}});
  const Reference fileRef = creator_.AddObject(file);

  auto spec = std::make_shared<types::FileSpec>();
  spec->AFRelationship = relationship;
  spec->Desc = desc;
  spec->UF = uf;
  spec->F = f;
  spec->EF = std::make_shared<types::Dictionary>(
      types::Dictionary::Map{{"UF", types::MakeRef(fileRef)}, {"F", types::MakeRef(fileRef)}});
  const Reference specRef = creator_.AddObject(spec);

  if (!catalog_->AF) catalog_->AF = std::make_shared<types::Array>();
  catalog_->AF->Value.push_back(types::MakeRef(specRef));

  if (names == nullptr) {
    auto made = std::make_shared<types::Dictionary>();
    names = made.get();
    catalog_->Names = std::move(made);
  }
  if (embedded == nullptr) {
    auto made = std::make_shared<types::Dictionary>();
    embedded = made.get();
    names->Set("EmbeddedFiles", std::move(made));
  }
  if (list == nullptr) {
    auto made = std::make_shared<types::Array>();
    list = made.get();
    embedded->Set("Names", std::move(made));
  }
  // Readers binary-search a name tree, so the key/value pairs stay sorted by
  // key in byte order; a key already present goes after its equals. A pair
  // whose key is not a string (from a caller-built tree) sorts first.
  std::size_t at = 0;
  while (at + 1 < list->Value.size()) {
    const auto* key = types::As<types::String>(list->Value[at]);
    if (key != nullptr && key->Value > f) break;
    at += 2;
  }
  at = std::min(at, list->Value.size());
  list->Value.insert(list->Value.begin() + static_cast<std::ptrdiff_t>(at),
                     {types::MakeString(f), types::MakeRef(specRef)});
  catalog_->PageMode = "UseAttachments";
  return {specRef, nullptr};
}

// The copy walks the source objects depth first on a work list of its own
// (an uploaded file can chain references deeper than any call stack), in
// the order a recursive copy would: each object's references in the order
// its copy meets them, each copy added after the copies it refers to. A
// reference back to an object whose copy is still being made becomes 0 0.
Reference File::copyRef(SourceCopies& src, const Reference& ref) {
  const auto key = [](const Reference& r) { return std::make_pair(r.Number, r.Generation); };
  if (auto it = src.copied.find(key(ref)); it != src.copied.end()) return it->second;

  struct Frame {
    Reference ref;                // the source object's reference
    types::ObjectPtr obj;         // the source object
    std::vector<Reference> refs;  // the references it holds, in copying order
    size_t next = 0;              // the first of refs not looked at yet
  };
  std::vector<Frame> work;
  const auto open = [&](const Reference& r) {
    auto [obj, err] = src.source->GetObject(r);
    if (err || !obj) obj = std::make_shared<types::Null>();
    src.copied[key(r)] = Reference(0, 0);
    Frame frame{r, obj, {}, 0};
    // A throw-away copy lists the references in the order Copy maps them;
    // of a stream only the dictionary is copied, its bytes hold none.
    const types::CopyRefFunc collect = [&frame](const Reference& inner) {
      frame.refs.push_back(inner);
      return Reference(0, 0);
    };
    if (const auto* stream = types::As<types::StreamObject>(obj)) {
      (void)types::CopyOpt(stream->Dictionary, collect);
    } else {
      (void)obj->Copy(collect);
    }
    work.push_back(std::move(frame));
  };
  const types::CopyRefFunc mapped = [&](const Reference& r) {
    auto it = src.copied.find(key(r));
    return it == src.copied.end() ? Reference(0, 0) : it->second;
  };

  open(ref);
  while (!work.empty()) {
    Frame& top = work.back();
    if (top.next < top.refs.size()) {
      const Reference next = top.refs[top.next++];
      if (!src.copied.contains(key(next))) open(next);  // may move top
      continue;
    }
    const Reference made = creator_.AddObject(top.obj->Copy(mapped));
    src.copied[key(top.ref)] = made;
    work.pop_back();
  }
  return src.copied[key(ref)];
}

errors::Result<Reference> File::NewCapturedPage(const std::shared_ptr<pdffile::File>& sourceFile,
                                                const types::Page& sourcePage) {
  if (!sourceFile) return {{}, Fail("no source file")};
  // The map lives in copiedObjects_ throughout, so copies made before an
  // error are reused by later captures from the same file.
  auto& src = copiedObjects_[sourceFile.get()];
  if (!src.source) src.source = sourceFile;
  pdffile::File& source = *src.source;

  // Gather the content: a stream, or an array of streams, each possibly
  // behind a reference. An element that is again an array is refused: PDF
  // allows none, and an array holding itself would never end.
  std::string content;
  const auto fetch = [&](types::ObjectPtr obj) -> errors::Result<types::ObjectPtr> {
    for (int hops = 0; obj; ++hops) {
      const auto* ref = types::As<Reference>(obj);
      if (ref == nullptr) break;
      if (hops == kMaxContentHops) return {{}, Fail("content stream has unexpected type")};
      auto [fetched, err] = source.GetObject(*ref);
      if (err) {
        return {{},
                errors::Foreign("error reading object " + std::to_string(ref->Number) + "/" +
                                std::to_string(ref->Generation) + ": " + err->Error())};
      }
      obj = std::move(fetched);
    }
    return {obj, nullptr};
  };
  const auto addStream = [&](const types::ObjectPtr& obj) -> errors::Error {
    const auto* stream = types::As<types::StreamObject>(obj);
    if (stream == nullptr) return Fail("content stream has unexpected type");
    auto [bytes, err] = stream->Decode(&source);
    if (err) return errors::Foreign("error decoding stream: " + err->Error());
    // One stream named many times could multiply a bounded decode without
    // end; the gathered content keeps the bound of a single stream.
    if (content.size() + bytes.size() + 1 > types::MaxDecodedSize()) {
      return Fail("stream too large");
    }
    content.append(bytes);
    content.push_back('\n');
    return nullptr;
  };
  if (sourcePage.Contents) {
    auto [top, err] = fetch(sourcePage.Contents);
    if (err) return {{}, err};
    if (const auto* arr = types::As<types::Array>(top)) {
      // Held while its elements are read: the array belongs to the source.
      const auto elements = arr->Value;
      for (const auto& element : elements) {
        auto [obj, ferr] = fetch(element);
        if (ferr) return {{}, ferr};
        if (auto serr = addStream(obj)) return {{}, serr};
      }
    } else if (top) {
      if (auto serr = addStream(top)) return {{}, serr};
    }
  }

  types::ObjectPtr resources;
  if (sourcePage.Resources) {
    if (const auto* ref = types::As<Reference>(sourcePage.Resources)) {
      resources = types::MakeRef(ref->Number == 0 ? *ref : copyRef(src, *ref));
    } else {
      resources = sourcePage.Resources->Copy([&](const Reference& r) { return copyRef(src, r); });
    }
  }
  return addForm(creator_, std::move(content), sourcePage.MediaBox, std::move(resources));
}

errors::Result<Reference> File::NewFormFromPage(const Page& page) {
  // The resources as they stand now: the page may go on being built.
  types::ObjectPtr resources;
  if (page.Data.Resources) {
    resources = page.Data.Resources->Copy([](const Reference& r) { return r; });
  }
  return addForm(creator_, page.Content(), page.Data.MediaBox, std::move(resources));
}

std::unique_ptr<File> NewFile() { return std::make_unique<File>(); }

}  // namespace omnix::pdfcraft::pdf
