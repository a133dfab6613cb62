// Banks by branch number.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>

#include "lib/helpers/filepath.h"
#include "lib/helpers/syserr.h"
#include "lib/information/internal.h"
#include "lib/information/textfile.h"

namespace omnix::information {

namespace {

// ISO number of Germany, the only country whose IBANs are resolved.
constexpr int64_t kGermany = 276;
// The shortest IBAN that is looked up.
constexpr size_t kMinIBAN = 15;
// Where the branch number sits in a German IBAN: behind country code and check digits.
constexpr size_t kBranchStart = 4;
constexpr size_t kBranchLength = 8;

}  // namespace

std::string BanksFileName(int64_t country) { return "Banks" + std::to_string(country) + ".csv"; }

// ---- File source ----------------------------------------------------------------

errors::Result<std::string> banksFile::BICFromIBAN(std::string_view /*iban*/) {
  return {"", errors::New("not supported yet")};
}

errors::Result<std::vector<std::string>> banksFile::GetBanks(std::string_view branchNo,
                                                             int64_t country) {
  const std::string path = helpers::JoinPath(dir, BanksFileName(country));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, errors::Wrap(helpers::NewSysError("open", path, errno))};

  std::vector<std::string> names;
  auto takeLine = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t semi = line.find(';');
    if (semi == std::string_view::npos || line.substr(0, semi) != branchNo) return;
    std::string_view rest = line.substr(semi + 1);
    names.emplace_back(rest.substr(0, rest.find(';')));
  };

  // Line by line, so that a large file never sits in memory whole. A line
  // longer than kMaxLine, or a read error, ends the reading; what was found
  // so far is the answer.
  std::string pending;
  char buf[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 && !pending.empty() && pending.size() <= kMaxLine) takeLine(pending);
      break;
    }
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      if (nl - start > kMaxLine) break;
      takeLine(std::string_view(pending).substr(start, nl - start));
    }
    pending.erase(0, start);
    if (pending.size() > kMaxLine) break;
  }
  ::close(fd);

  const GermanOrder order;
  std::sort(names.begin(), names.end(), std::ref(order));
  return {std::move(names), nullptr};
}

// ---- Database source --------------------------------------------------------------

errors::Result<std::string> banksDB::BICFromIBAN(std::string_view iban) {
  if (iban.size() < kMinIBAN) return {"", nullptr};
  const char c0 = static_cast<char>(std::toupper(static_cast<unsigned char>(iban[0])));
  const char c1 = static_cast<char>(std::toupper(static_cast<unsigned char>(iban[1])));
  if (c0 != 'D' || c1 != 'E') return {"", nullptr};
  const DBValue args[] = {std::string(iban.substr(kBranchStart, kBranchLength)), kGermany};
  auto [rows, err] = db->Query("SELECT BIC FROM banks WHERE BranchNo=? AND Country=?", args);
  if (err) return {"", err};
  if (rows.rows.empty()) return {"", nullptr};
  return ScanString(rows, 0, 0);
}

errors::Result<std::vector<std::string>> banksDB::GetBanks(std::string_view branchNo,
                                                           int64_t country) {
  const DBValue args[] = {std::string(branchNo), country};
  auto [rows, err] = db->Query("SELECT Name FROM banks WHERE BranchNo=? AND Country=?", args);
  if (err) return {{}, err};
  std::vector<std::string> out;
  for (size_t r = 0; r < rows.rows.size(); ++r) {
    auto [name, scanErr] = ScanString(rows, r, 0);
    if (scanErr) return {{}, scanErr};
    out.push_back(std::move(name));
  }
  return {std::move(out), nullptr};
}

// ---- Public operations ---------------------------------------------------------------

errors::Result<std::vector<std::string>> GetBanks(std::string_view branchNo, int64_t country) {
  BanksSource* src = CurrentSources().banks.get();
  if (!src) return {{}, ErrNotInitialized()};
  return src->GetBanks(branchNo, country);
}

errors::Result<std::string> BICFromIBAN(std::string_view iban) {
  BanksSource* src = CurrentSources().banks.get();
  if (!src) return {"", ErrNotInitialized()};
  return src->BICFromIBAN(iban);
}

}  // namespace omnix::information
