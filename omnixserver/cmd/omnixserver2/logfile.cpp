#include "omnixserver/cmd/omnixserver2/logfile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

namespace omnix::omnixserver2 {

namespace fs = std::filesystem;

namespace {

// base-2026-10-07T11-46-03.500.ext for the time now.
std::string RotatedName(const fs::path& p) {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t sec = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&sec, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H-%M-%S", &tm);
  char full[96];
  std::snprintf(full, sizeof full, "%s.%03d", buf, static_cast<int>(ms % 1000));
  fs::path out = p.parent_path() / (p.stem().string() + "-" + full + p.extension().string());
  return out.string();
}

// A rotated name no earlier rotation took (two rotations within one
// millisecond get names one millisecond apart).
std::string FreeRotatedName(const fs::path& p) {
  std::string name = RotatedName(p);
  std::error_code ec;
  while (fs::exists(name, ec) || fs::exists(name + ".gz", ec)) {
    // ...-03.500.txt -> ...-03.501.txt
    size_t dot = name.rfind('.', name.size() - p.extension().string().size() - 1);
    int ms = std::atoi(name.c_str() + dot + 1) + 1;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", ms % 1000);
    name.replace(dot + 1, 3, buf);
    if (ms >= 1000) break;
  }
  return name;
}

bool GzipFile(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  gzFile out = gzopen(to.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (gzwrite(out, buf, static_cast<unsigned>(n)) != static_cast<int>(n)) {
      ok = false;
      break;
    }
  }
  std::fclose(in);
  if (gzclose(out) != Z_OK) ok = false;
  return ok;
}

}  // namespace

RotatingFile::RotatingFile(std::string path, int64_t maxBytes, int maxBackups,
                           std::chrono::hours maxAge)
    : path_(std::move(path)), maxBytes_(maxBytes), maxBackups_(maxBackups), maxAge_(maxAge) {}

RotatingFile::~RotatingFile() { Close(); }

void RotatingFile::Close() {
  std::lock_guard lock(mu_);
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

errors::Error RotatingFile::openLocked() {
  std::error_code ec;
  fs::path p(path_);
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  f_ = std::fopen(path_.c_str(), "ab");
  if (!f_) return errors::Errorf("open log file %s: %s", path_, std::strerror(errno));
  size_ = static_cast<int64_t>(fs::file_size(path_, ec));
  if (ec) size_ = 0;
  return nullptr;
}

errors::Result<size_t> RotatingFile::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (!f_) {
    if (auto err = openLocked()) return {0, err};
  }
  if (size_ > 0 && size_ + static_cast<int64_t>(bytes.size()) > maxBytes_) {
    rotateLocked();
    if (!f_) {
      if (auto err = openLocked()) return {0, err};
    }
  }
  size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f_);
  std::fflush(f_);
  size_ += static_cast<int64_t>(n);
  if (n != bytes.size()) return {n, errors::New("short write to log file")};
  return {n, nullptr};
}

void RotatingFile::rotateLocked() {
  std::fclose(f_);
  f_ = nullptr;
  std::string rotated = FreeRotatedName(path_);
  std::error_code ec;
  fs::rename(path_, rotated, ec);
  if (!ec && GzipFile(rotated, rotated + ".gz")) fs::remove(rotated, ec);
  pruneLocked();
  openLocked();
}

void RotatingFile::pruneLocked() {
  fs::path p(path_);
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::string prefix = p.stem().string() + "-";
  std::vector<fs::path> rotated;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name != p.filename().string() &&
        name.find(p.extension().string()) != std::string::npos) {
      rotated.push_back(e.path());
    }
  }
  // The time stamp in the name sorts by age.
  std::sort(rotated.begin(), rotated.end());
  auto now = fs::file_time_type::clock::now();
  for (size_t i = 0; i < rotated.size(); ++i) {
    bool tooMany = rotated.size() - i > static_cast<size_t>(maxBackups_);
    auto mtime = fs::last_write_time(rotated[i], ec);
    bool tooOld = !ec && now - mtime > maxAge_;
    if (tooMany || tooOld) fs::remove(rotated[i], ec);
  }
}

}  // namespace omnix::omnixserver2
