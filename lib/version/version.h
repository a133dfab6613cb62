// The release catalogue: which products exist in which release channels, with
// their versions, builds and downloadable files per operating system and
// processor architecture; and version tags, parsed and compared.
//
// A ReleaseInfo is not safe for use by several threads at once; GetLatest and
// Cleanup sort its lists in place and so count as writers.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"

namespace omnix::version {

// A version number: major, minor, patch and build.
struct Tag {
  int64_t Major = 0;  // major version
  int64_t Minor = 0;  // minor version
  int64_t Patch = 0;  // patch level
  int64_t Build = 0;  // build number; 0 when the text has none

  // "major.minor.patch".
  std::string TagText() const;
  // "major.minor.patch.build".
  std::string BuildTag() const;
  // Whether this tag is greater than other: major, then minor, patch, build.
  bool GreaterAs(const Tag& other) const;
  // Whether major, minor and patch are all 0 (the build is not looked at).
  bool Empty() const;
};

// Reads a tag: an optional lower-case "v", three dot-separated numbers and
// optionally a dot with zero or more digits of a build ("v1.2.3", "1.2.3.4",
// "1.2.3."). Anything else fails with "tag parsing failed"; a number too
// large with "version number parsing failed N:digits" (N the group: 1 major,
// 2 minor, 3 patch, 5 build), the numbers before it kept.
errors::Result<Tag> NewTag(std::string_view text);

// One downloadable file of a build.
struct File {
  std::string Os;        // operating system
  std::string Arch;      // processor architecture
  std::string Name;      // file name
  std::string BuildTag;  // the build it belongs to; may be empty

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("os", &File::Os), json::Field("arch", &File::Arch),
                      json::Field("name", &File::Name),
                      json::Field("build-tag", &File::BuildTag, json::OmitEmpty)};
  }
};

// One build of a version.
struct Build {
  std::string BuildTag;     // four-part version tag
  std::vector<File> Files;  // its files

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("build-tag", &Build::BuildTag),
                      json::Field("files", &Build::Files)};
  }
};

// One version of a channel.
struct Version {
  std::string Tag;            // version tag
  std::string Date;           // release date, as given
  std::vector<Build> Builds;  // its builds

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("tag", &Version::Tag), json::Field("date", &Version::Date),
                      json::Field("builds", &Version::Builds)};
  }
};

// One release channel of a product.
struct Channel {
  std::string Name;               // such as "stable" or "beta"
  std::vector<Version> Versions;  // its versions

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("name", &Channel::Name),
                      json::Field("versions", &Channel::Versions, json::OmitEmpty)};
  }
};

// One product.
struct Product {
  std::string Name;               // product name
  std::vector<Channel> Channels;  // its channels

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("name", &Product::Name),
                      json::Field("channels", &Product::Channels)};
  }
};

// What GetLatest found.
struct ProductInfo {
  std::string Name;     // product
  std::string Channel;  // channel
  version::Tag Tag;     // the newest build's tag
  std::string Hash;     // a source revision; empty when unknown

  // "major.minor.patch", then "(hash)" when there is a hash, then the channel
  // when there is one, joined by blanks.
  std::string String() const;
};

// The release catalogue.
struct ReleaseInfo {
  std::vector<Product> Products;  // the products

  // Adds one file, creating product, channel, version (with this date) and
  // build as needed at the ends of their lists; a file already there (same
  // build tag, OS, architecture and name) is skipped with a warning.
  void Add(std::string_view product, std::string_view channel, std::string_view tag,
           std::string_view date, std::string_view buildTag, std::string_view os,
           std::string_view arch, std::string_view fileName);
  // Adds every file of the other catalogue (under the file's own build tag).
  void Update(const ReleaseInfo& other);
  // Keeps the newest `versions` versions of each channel and the newest
  // `builds` builds of each remaining version; lists within the limits keep
  // their order.
  void Cleanup(size_t versions, size_t builds);
  // The newest build of the newest version of the channel: the first matching
  // channel with versions whose newest version has builds; else "found no
  // product version in channel".
  errors::Result<ProductInfo> GetLatest(std::string_view product, std::string_view channel);
  // Writes the catalogue as JSON, in standard Base64 when encoded, replacing
  // the file; a new file is readable by everyone and writable by its owner.
  errors::Error Save(const std::string& path, bool encoded) const;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("products", &ReleaseInfo::Products)};
  }
};

// Reads a catalogue written by Save; on failure the catalogue as far as it
// was read, with "could not open release info" or "could not decode release
// info" and the cause.
errors::Result<ReleaseInfo> LoadReleaseInfo(const std::string& path, bool encoded);

// The longest the release list may take to answer, and the largest answer read.
inline constexpr std::chrono::seconds kRequestTimeout{6};
inline constexpr int64_t kMaxAnswerBytes = 16 << 20;

// Fetches the catalogue with a GET of address (http or https). Fails with
// "creating release info request failed" for an address that cannot be
// requested, "release info request failed" when sending fails, times out or
// the status is not 200 (then with the status as error number), and "could
// not unmarshal release info" with what was read for an answer that is no
// catalogue.
errors::Result<ReleaseInfo> RequestReleaseInfo(const std::string& address);

// The processor architectures, channels and operating systems with their
// text forms.
enum class Arch { k386 = 0, kAmd64 = 1, kArm64 = 2 };
enum class Channels { kStable = 0, kBeta = 1 };
enum class OS { kWindows = 0, kDarwin = 1, kLinux = 2 };

const std::map<Arch, std::string>& ArchMap();
const std::map<std::string, Arch, std::less<>>& ArchValue();
const std::map<Channels, std::string>& ChannelsMap();
const std::map<std::string, Channels, std::less<>>& ChannelsValue();
const std::map<OS, std::string>& OSMap();
const std::map<std::string, OS, std::less<>>& OSValue();

}  // namespace omnix::version
