// Helpers for the tests of this package. Never used by the programs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace omnix::information::testing {

// A private folder under the temporary directory, removed with everything in
// it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "omnix-info.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes the file name in the folder with exactly these bytes.
  void Write(std::string_view name, std::string_view data) const {
    std::ofstream f(file(name), std::ios::binary | std::ios::trunc);
    f << data;
  }
  // The bytes of the file name in the folder ("" when missing).
  std::string Read(std::string_view name) const { return ReadPath(file(name)); }

  static std::string ReadPath(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  std::string path_;  // the folder
};

// The folder of the test fixtures (lib/information/testdata).
inline std::string FixtureDir() { return OMNIX_INFORMATION_TESTDATA; }

// Copies the fixture file into the folder under its reference-file name.
inline void CopyFixture(const TempDir& dir, std::string_view fixture, std::string_view name) {
  dir.Write(name, TempDir::ReadPath(FixtureDir() + "/" + std::string(fixture)));
}

}  // namespace omnix::information::testing
