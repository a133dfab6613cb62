#include "lib/helpers/general/general.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "lib/helpers/general/json_text.h"
#include "lib/helpers/strconv.h"
#include "lib/helpers/syserr.h"
#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"
#include "lib/json/codec.h"
#include "lib/log/log.h"

namespace omnix::helpers {

namespace {

// Every non-overlapping occurrence of `from`, left to right, replaced by `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (size_t hit; (hit = s.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(s, pos, hit - pos);
    out.append(to);
  }
  out.append(s, pos);
  return out;
}

// Steps between the weights of the colon-separated parts of a time text.
constexpr uint64_t kMinutesPerHour = 60;  // also seconds per minute
constexpr uint64_t kHoursPerDay = 24;

// Buffer of one read in CopyFile.
constexpr size_t kCopyChunk = 64 * 1024;

// Closes fd when it goes out of scope; errors of closing are of no use to
// the caller once the data is copied and flushed.
struct FdCloser {
  int fd;  // the open file, or -1
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes all n bytes, retrying after interruptions and short writes.
int WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

// The first bytes that mark an old XML field list.
constexpr std::string_view kXMLFieldList = "<field>";

}  // namespace

int CalcAge(const date::Date& eventDate, const date::Date& birth) {
  const date::CivilDate e = eventDate.Ymd();
  const date::CivilDate b = birth.Ymd();
  int age = e.year - b.year;
  if (e.month < b.month || (e.month == b.month && e.day < b.day)) --age;
  return age;
}

std::string GetDateLayout(std::string_view df) {
  std::string layout = ReplaceAll(df, "yyyy", "2006");
  layout = ReplaceAll(layout, "yy", "06");
  layout = ReplaceAll(layout, "mm", "01");
  return ReplaceAll(layout, "dd", "02");
}

decimal::Decimal GetDeciTimeFromString(std::string_view s) {
  // Each leading minus sign negates the value of the rest; counted here
  // rather than by recursion so that a long run cannot exhaust the stack.
  bool negative = false;
  while (!s.empty() && s.front() == '-') {
    negative = !negative;
    s.remove_prefix(1);
  }

  size_t sep = s.find('.');
  if (sep == std::string_view::npos) sep = s.find(',');
  const std::string_view integral = s.substr(0, sep);

  int64_t raw = 0;  // the fraction in ten-thousandths
  if (sep != std::string_view::npos) {
    const std::string_view frac = s.substr(sep + 1);
    int64_t place = decimal::Decimals / 10;
    for (size_t i = 0; i < frac.size() && place > 0; ++i, place /= 10) {
      if (frac[i] >= '1' && frac[i] <= '9') raw += (frac[i] - '0') * place;
    }
  }
  decimal::Decimal total(raw);

  // Parts from the right weigh 1 (seconds), 60, 3600, 86400 (days), then 60
  // times the previous one; absurdly long texts wrap around rather than
  // overflow.
  uint64_t weight = 1;
  size_t end = integral.size();  // one past the current part
  for (int k = 0;; ++k) {
    const size_t colon = end == 0 ? std::string_view::npos : integral.rfind(':', end - 1);
    const size_t begin = colon == std::string_view::npos ? 0 : colon + 1;
    total += decimal::Decimal::Val(integral.substr(begin, end - begin))
                 .MultInt(static_cast<int64_t>(weight));
    if (colon == std::string_view::npos) break;
    end = colon;
    weight *= k == 2 ? kHoursPerDay : kMinutesPerHour;
  }
  return negative ? -total : total;
}

errors::Error CopyFile(const std::string& src, const std::string& dest) {
  FdCloser in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return NewSysError("open", src, errno);
  // dest is truncated only after it is known not to be src itself.
  FdCloser out{::open(dest.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)};
  if (out.fd < 0) return NewSysError("open", dest, errno);
  struct stat inStat {};
  struct stat outStat {};
  if (::fstat(in.fd, &inStat) != 0) return NewSysError("stat", src, errno);
  if (::fstat(out.fd, &outStat) != 0) return NewSysError("stat", dest, errno);
  if (inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino) return nullptr;
  if (::ftruncate(out.fd, 0) != 0) return NewSysError("truncate", dest, errno);

  std::vector<char> buf(kCopyChunk);
  for (;;) {
    const ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return NewSysError("read", src, errno);
    }
    if (n == 0) break;
    if (const int e = WriteAll(out.fd, buf.data(), static_cast<size_t>(n)); e != 0) {
      return NewSysError("write", dest, e);
    }
  }
  if (::fsync(out.fd) != 0) return NewSysError("sync", dest, errno);
  return nullptr;
}

std::string GetMD5Hash(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // MD5 of memory cannot fail short of the library being unusable, which
  // would be a broken installation rather than something to report per call.
  EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
  std::string out;
  out.reserve(2 * len);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(hexChars[md[i] >> 4]);
    out.push_back(hexChars[md[i] & 0xF]);
  }
  return out;
}

std::string Ordinal(int64_t n) {
  // Remainders keep the sign of n, so negative numbers fall through to "th".
  const int64_t last = n % 10;
  const int64_t lastTwo = n % 100;
  std::string_view suffix = "th";
  if (lastTwo < 11 || lastTwo > 13) {
    if (last == 1) suffix = "st";
    if (last == 2) suffix = "nd";
    if (last == 3) suffix = "rd";
  }
  return std::to_string(n).append(suffix);
}

size_t IndexOfNotNumber(std::string_view str, size_t start) {
  for (size_t i = start; i < str.size(); ++i) {
    if (str[i] < '0' || str[i] > '9') return i;
  }
  return str.size();
}

std::string JoinInts(std::span<const int64_t> items, std::string_view glue) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(glue);
    out.append(std::to_string(items[i]));
  }
  return out;
}

std::string JoinBytes(std::span<const uint8_t> items, std::string_view glue) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(glue);
    out.append(std::to_string(items[i]));
  }
  return out;
}

errors::Result<std::vector<int64_t>> SplitToInts(std::string_view s) {
  s = TrimSpace(s);
  std::vector<int64_t> out;
  if (s.empty()) return {std::move(out), nullptr};
  for (size_t pos = 0; pos <= s.size();) {
    size_t comma = s.find(',', pos);
    if (comma == std::string_view::npos) comma = s.size();
    const std::string_view piece = TrimSpace(s.substr(pos, comma - pos));
    pos = comma + 1;
    if (piece.empty()) continue;
    auto [v, err] = ParseInt(piece, 10, 64);
    if (err) return {{}, std::move(err)};
    out.push_back(v);
  }
  return {std::move(out), nullptr};
}

std::string URLEscape(std::string_view value) {
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 0xF]);
    }
  }
  return out;
}

bool ContainsInt(int64_t needle, std::span<const int64_t> haystack) {
  return std::find(haystack.begin(), haystack.end(), needle) != haystack.end();
}

bool ContainsByte(uint8_t needle, std::span<const uint8_t> haystack) {
  return std::find(haystack.begin(), haystack.end(), needle) != haystack.end();
}

bool ContainsString(std::string_view needle, std::span<const std::string> haystack) {
  return std::find(haystack.begin(), haystack.end(), needle) != haystack.end();
}

bool IntSlicesIdentical(std::span<const int64_t> a, std::span<const int64_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::vector<std::string> SplitFieldList(std::string_view s) {
  if (s.empty()) return {};
  if (s.size() > kXMLFieldList.size() &&
      EqualFold(s.substr(0, kXMLFieldList.size()), kXMLFieldList)) {
    log::Msg("Warning, xml field lists not supported anymore.");
    return {};
  }
  if (s == "[]") return {};
  if (s.starts_with("[\"") && s.ends_with("\"]")) {
    std::vector<std::string> fields;
    if (json::Unmarshal(s, fields)) return {};
    return fields;
  }
  std::vector<std::string> fields;
  bool quoted = false;
  size_t start = 0;  // first byte of the current piece
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') {
      quoted = !quoted;
    } else if (s[i] == ',' && !quoted) {
      fields.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  fields.emplace_back(s.substr(start));
  return fields;
}

}  // namespace omnix::helpers
