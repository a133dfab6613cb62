#include "lib/version/version.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "lib/helpers/format/format.h"
#include "lib/hxbase/httpclient/httpclient.h"
#include "lib/json/json.h"
#include "lib/log/log.h"

namespace omnix::version {

// ---- Tags -----------------------------------------------------------------------

std::string Tag::TagText() const { return helpers::Sprintf("%d.%d.%d", Major, Minor, Patch); }

std::string Tag::BuildTag() const {
  return helpers::Sprintf("%d.%d.%d.%d", Major, Minor, Patch, Build);
}

bool Tag::GreaterAs(const Tag& o) const {
  return std::tie(Major, Minor, Patch, Build) > std::tie(o.Major, o.Minor, o.Patch, o.Build);
}

bool Tag::Empty() const { return Major == 0 && Minor == 0 && Patch == 0; }

errors::Result<Tag> NewTag(std::string_view text) {
  static const RE2 pattern(R"(^v?([0-9]+)\.([0-9]+)\.([0-9]+)(\.([0-9]*))?$)");
  re2::StringPiece groups[6];  // the whole match and the five groups
  if (!pattern.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::ANCHOR_BOTH,
                     groups, 6)) {
    return {Tag(), errors::New("tag parsing failed")};
  }
  Tag t;
  const std::pair<int, int64_t*> parts[] = {
      {1, &t.Major}, {2, &t.Minor}, {3, &t.Patch}, {5, &t.Build}};
  for (const auto& [group, dest] : parts) {
    const re2::StringPiece digits = groups[group];
    if (digits.empty()) continue;  // a missing or empty build is 0
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *dest);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
      *dest = 0;
      return {t, errors::Errorf("version number parsing failed %d:%s", group,
                                std::string(digits.data(), digits.size()))};
    }
  }
  return {t, nullptr};
}

// ---- Sorting ----------------------------------------------------------------------

namespace {

// Sorts newest first by the tag each entry's text parses to. Entries whose
// text does not parse have no place among the others; they go after all that
// do, in their order, so that the order stays strict and weak (a comparison
// that is "not greater either way" with every entry is not, and std::sort is
// undefined with it).
template <class T>
void SortNewestFirst(std::vector<T>& items, std::string T::*text) {
  struct Keyed {
    std::optional<Tag> tag;  // parsed tag; absent when the text does not parse
    T item;                  // the entry
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (T& item : items) {
    auto [t, err] = NewTag(item.*text);
    if (err) {
      log::Warn().Msgf("Parsing failed %s", item.*text);
      keyed.push_back({std::nullopt, std::move(item)});
    } else {
      keyed.push_back({t, std::move(item)});
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.tag && b.tag) return a.tag->GreaterAs(*b.tag);
    return a.tag.has_value() && !b.tag.has_value();
  });
  for (size_t i = 0; i < items.size(); ++i) items[i] = std::move(keyed[i].item);
}

void SortVersions(std::vector<Version>& v) { SortNewestFirst(v, &Version::Tag); }
void SortBuilds(std::vector<Build>& b) { SortNewestFirst(b, &Build::BuildTag); }

template <class T>
T& FindOrAppend(std::vector<T>& items, std::string T::*key, std::string_view value) {
  for (T& item : items) {
    if (item.*key == value) return item;
  }
  T& added = items.emplace_back();
  added.*key = std::string(value);
  return added;
}

}  // namespace

// ---- Catalogue ---------------------------------------------------------------------

std::string ProductInfo::String() const {
  std::string out = helpers::Sprintf("%d.%d.%d", Tag.Major, Tag.Minor, Tag.Patch);
  if (!Hash.empty()) out += " (" + Hash + ")";
  if (!Channel.empty()) out += " " + Channel;
  return out;
}

void ReleaseInfo::Add(std::string_view product, std::string_view channel, std::string_view tag,
                      std::string_view date, std::string_view buildTag, std::string_view os,
                      std::string_view arch, std::string_view fileName) {
  Product& p = FindOrAppend(Products, &Product::Name, product);
  Channel& c = FindOrAppend(p.Channels, &Channel::Name, channel);
  const size_t versionsBefore = c.Versions.size();
  Version& v = FindOrAppend(c.Versions, &Version::Tag, tag);
  if (c.Versions.size() != versionsBefore) v.Date = std::string(date);
  Build& b = FindOrAppend(v.Builds, &Build::BuildTag, buildTag);
  for (const File& f : b.Files) {
    if (f.BuildTag == buildTag && f.Os == os && f.Arch == arch && f.Name == fileName) {
      log::Warn().Msgf("skipped adding duplicate entry %s %s %s %s", fileName, os, arch, buildTag);
      return;
    }
  }
  b.Files.push_back(
      {std::string(os), std::string(arch), std::string(fileName), std::string(buildTag)});
}

void ReleaseInfo::Update(const ReleaseInfo& other) {
  for (const Product& p : other.Products) {
    for (const Channel& c : p.Channels) {
      for (const Version& v : c.Versions) {
        for (const Build& b : v.Builds) {
          for (const File& f : b.Files) {
            Add(p.Name, c.Name, v.Tag, v.Date, f.BuildTag, f.Os, f.Arch, f.Name);
          }
        }
      }
    }
  }
}

void ReleaseInfo::Cleanup(size_t versions, size_t builds) {
  for (Product& p : Products) {
    for (Channel& c : p.Channels) {
      if (c.Versions.size() > versions) {
        SortVersions(c.Versions);
        c.Versions.resize(versions);
      }
      for (Version& v : c.Versions) {
        if (v.Builds.size() > builds) {
          SortBuilds(v.Builds);
          v.Builds.resize(builds);
        }
      }
    }
  }
}

errors::Result<ProductInfo> ReleaseInfo::GetLatest(std::string_view product,
                                                   std::string_view channel) {
  for (Product& p : Products) {
    if (p.Name != product) continue;
    for (Channel& c : p.Channels) {
      if (c.Name != channel) continue;
      if (c.Versions.empty()) continue;
      SortVersions(c.Versions);
      Version& newest = c.Versions.front();
      if (newest.Builds.empty()) continue;
      SortBuilds(newest.Builds);
      ProductInfo info{p.Name, c.Name, Tag(), ""};
      auto [t, err] = NewTag(newest.Builds.front().BuildTag);
      if (err) return {std::move(info), std::move(err)};
      info.Tag = t;
      return {std::move(info), nullptr};
    }
  }
  return {ProductInfo(), errors::New("found no product version in channel")};
}

errors::Error ReleaseInfo::Save(const std::string& path, bool encoded) const {
  auto [text, err] = json::Marshal(*this);
  if (err) return errors::WithMsg(err, "could not marshal release info");
  if (encoded) {
    std::string b64;
    json::AppendBase64(b64, text);
    text = std::move(b64);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return errors::WithMsg(
        errors::Foreign(helpers::Sprintf("open %s: %s", path, std::strerror(errno))),
        "could not save release info");
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = errno;
      ::close(fd);
      return errors::WithMsg(
          errors::Foreign(helpers::Sprintf("write %s: %s", path, std::strerror(e))),
          "could not save release info");
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    return errors::WithMsg(
        errors::Foreign(helpers::Sprintf("close %s: %s", path, std::strerror(errno))),
        "could not save release info");
  }
  return nullptr;
}

errors::Result<ReleaseInfo> LoadReleaseInfo(const std::string& path, bool encoded) {
  ReleaseInfo info;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  if (in) ss << in.rdbuf();
  if (!in || in.bad()) {
    return {std::move(info), errors::WithMsg(errors::Foreign(helpers::Sprintf(
                                                 "open %s: %s", path, std::strerror(errno))),
                                             "could not open release info")};
  }
  std::string text = ss.str();
  if (encoded) {
    std::vector<uint8_t> bytes;
    if (errors::Error err = json::DecodeBase64(text, bytes)) {
      return {std::move(info), errors::WithMsg(err, "could not decode release info")};
    }
    text.assign(bytes.begin(), bytes.end());
  }
  if (errors::Error err = json::Unmarshal(text, info)) {
    return {std::move(info), errors::WithMsg(err, "could not decode release info")};
  }
  return {std::move(info), nullptr};
}

errors::Result<ReleaseInfo> RequestReleaseInfo(const std::string& address) {
  using R = errors::Result<ReleaseInfo>;
  if (!address.starts_with("http://") && !address.starts_with("https://")) {
    return R{ReleaseInfo(), errors::New("creating release info request failed")};
  }
  httpclient::Settings s = httpclient::DefaultTransport(kRequestTimeout);
  s.MaxAnswerBytes = kMaxAnswerBytes;
  auto [resp, err] = httpclient::NewClient(s)->Do("GET", address, {}, std::nullopt);
  if (err) return R{ReleaseInfo(), errors::New("release info request failed")};
  // An error answer is no catalogue, also when it is JSON.
  if (resp.Status != 200) {
    return R{ReleaseInfo(), errors::New("release info request failed", errors::ErrNo(resp.Status))};
  }
  ReleaseInfo info;
  if (json::Unmarshal(resp.Body, info)) {
    return R{std::move(info), errors::New("could not unmarshal release info")};
  }
  return R{std::move(info), nullptr};
}

// ---- Enumerations --------------------------------------------------------------------

namespace {

template <class E>
std::map<std::string, E, std::less<>> Invert(const std::map<E, std::string>& m) {
  std::map<std::string, E, std::less<>> out;
  for (const auto& [k, v] : m) out.emplace(v, k);
  return out;
}

}  // namespace

const std::map<Arch, std::string>& ArchMap() {
  static const std::map<Arch, std::string> m = {
      {Arch::k386, "386"}, {Arch::kAmd64, "amd64"}, {Arch::kArm64, "arm64"}};
  return m;
}
const std::map<std::string, Arch, std::less<>>& ArchValue() {
  static const auto m = Invert(ArchMap());
  return m;
}
const std::map<Channels, std::string>& ChannelsMap() {
  static const std::map<Channels, std::string> m = {{Channels::kStable, "stable"},
                                                    {Channels::kBeta, "beta"}};
  return m;
}
const std::map<std::string, Channels, std::less<>>& ChannelsValue() {
  static const auto m = Invert(ChannelsMap());
  return m;
}
const std::map<OS, std::string>& OSMap() {
  static const std::map<OS, std::string> m = {
      {OS::kWindows, "windows"}, {OS::kDarwin, "darwin"}, {OS::kLinux, "linux"}};
  return m;
}
const std::map<std::string, OS, std::less<>>& OSValue() {
  static const auto m = Invert(OSMap());
  return m;
}

}  // namespace omnix::version
