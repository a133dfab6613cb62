// The event file as a whole: its owner, a copy on the server, the download
// of the file, the server's clock, the decoder time and the syntax check of
// a formula. Made once per typed client: it remembers the owner and the last
// reading of the server's clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "lib/log/errors/errors.h"
#include "model/date/time.h"
#include "omnixbase/job/stream.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::decimal {
class Decimal;
}

namespace omnix::omnixclient {

// The clock the areas measure waiting and freshness with; tests move their own.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
SteadyNow RealSteadyNow();

// The most bytes an event file is inflated to before the download fails.
inline constexpr int64_t kDefaultMaxInflatedBytes = int64_t{4} << 30;

// The layout of the server's clock text: "2024-05-01 13:45:07.25".
inline constexpr std::string_view kServerTimeLayout = "2006-01-02 15:04:05.00";

class File {
 public:
  explicit File(std::shared_ptr<omnixconn::OmnixConn> conn, SteadyNow now = RealSteadyNow());

  // The account that owns the event: asked once, then remembered. A server
  // that does not know the question counts as owner 0.
  errors::Result<int> UserID();
  // Makes the server copy the open event file: the number it answers.
  errors::Result<int> Copy();
  // The event file: with returnEncoded the body as it arrives (zlib bytes
  // when zipped, else Base64 text); zipped alone the inflated file; neither
  // the Base64 text decoded while read. largeSettings goes to the server
  // unchanged.
  errors::Result<std::unique_ptr<job::Reader>> GetFile(bool zipped, bool returnEncoded,
                                                       const std::string& largeSettings);
  // The server's clock now, corrected by half the time the question took
  // beyond the server's own waiting.
  errors::Result<date::Time> ServerTime();
  // ServerTime, or the last reading moved on by the time since: fresh 60 s,
  // 10 s once the settings have changed since.
  errors::Result<date::Time> ServerTimeCached();
  errors::Error SetDecoderTime(const decimal::Decimal& t);
  // The server's verdict on a formula (with its parse tree when asked).
  errors::Result<std::string> CheckExpression(const std::string& expression, bool returnTree);

  // Inflating a zipped download stops with an error past this many bytes.
  void SetMaxInflatedBytes(int64_t n) { maxInflated_ = n; }

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
  std::atomic<int32_t> userID_{-1};              // the owner; -1 while not known
  SteadyNow now_;                                // the clock of waiting and freshness
  std::atomic<int64_t> maxInflated_{kDefaultMaxInflatedBytes};  // inflation limit, bytes

  // The last reading of the server's clock, taken and read as one under its
  // lock, so that two queries at once never mix their values.
  std::mutex serverTimeMux_;
  bool haveServerTime_ = false;                     // a reading was taken
  std::chrono::steady_clock::time_point lastCall_;  // when it was taken, client clock
  date::Time lastServerTime_;                       // the server time computed then
  int64_t lastServerTimeMID_ = 0;                   // the settings counter read then
};

// A reader that decodes standard Base64 (with padding) from another reader,
// skipping CR and LF. A byte outside the alphabet, data after the padding or
// an end inside a group of four fails.
std::unique_ptr<job::Reader> NewBase64Reader(std::unique_ptr<job::Reader> in);

// The whole zlib stream of the reader inflated into memory: an error when
// the header is no zlib header ("unzip failed"), when the stream is damaged
// or ends early, or when it inflates to more than maxBytes.
errors::Result<std::string> InflateAll(job::Reader& in, int64_t maxBytes);

}  // namespace omnix::omnixclient
