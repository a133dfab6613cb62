// Lines out of a byte stream: the line reader of the connection adapter,
// also used on its own (a timing box's clock synchronisation reads its
// answers with it).
//
// Lines keep their terminator. With no read terminator set, a line ends at
// "\n" or, when no "\n" has come yet, at a lone CR; so "OK\r\n" is one line
// and "A\rB\n" is one line too. A line may be at most 65 536 bytes long.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/helpers/channel.h"
#include "lib/log/errors/errors.h"
#include "lib/magiconn/conn.h"

namespace omnix::magiconn {

// How much ReadScan reads.
enum ReadType : int {
  ReadAll = 0,      // raw data until the stream ends or a read fails, discarded
  ReadOne = 1,      // one line
  ReadMulti = 2,    // lines until an empty line
  ReadEternal = 3,  // lines without end and without time-out
};

// The lines of one answer or of a channel-mode reader.
using LineChannel = helpers::Channel<std::string>;
// The error of one exchange.
using ErrorChannel = helpers::Channel<errors::Error>;

// The longest line, terminator included.
inline constexpr size_t kMaxLineBytes = 65536;

// One step of line splitting: the line is the first `advance` bytes of the
// data when `found`; otherwise more data is needed (or, at the end, no line is left).
struct SplitResult {
  size_t advance = 0;  // bytes of the data that make the line
  bool found = false;  // a line was found
};
using SplitFunc = std::function<SplitResult(std::string_view data, bool atEOF)>;

// The splitting rule for a read terminator (empty: "\n" with a lone CR as the
// fallback) and whether the rest of the stream at its end is a last line.
SplitFunc GetScanLines(std::string lineTermRead, bool eofLine);

// Reads lines from `r` into `lines` and closes `lines` when it returns.
// `suffix`: when set, lines are gathered and sent as one text once a line
// ends with it. `timeout` limits each wait for the next line (0: no limit;
// ReadEternal never waits with a limit). The error carries the fields
// "category", "cmd", "commandBytes", "answer" and "answerBytes"; the end of
// the stream is no error.
errors::Error ReadScan(Reader& r, ReadType rt, std::string_view suffix,
                       const std::shared_ptr<LineChannel>& lines, std::chrono::milliseconds timeout,
                       std::string_view lineTermRead, bool ignoreEmpty, bool eofLine, bool trim,
                       std::string_view cmd);

// Writes the command and reads its answer into `lines` with ReadScan; sends
// the outcome on `errs`. False when the write failed (`lines` is then closed
// and the write error sent).
bool WriteToConn(Conn& conn, std::string_view cmd, ReadType rt,
                 const std::shared_ptr<LineChannel>& lines,
                 const std::shared_ptr<ErrorChannel>& errs, std::chrono::milliseconds timeout,
                 std::string_view lineTermRead, bool ignoreEmpty, bool eofLine, bool trim);

// Discards the bytes that are waiting on `r` without waiting for more,
// logging them as cleared; gives how many were discarded.
size_t ClearWaiting(Reader& r);

}  // namespace omnix::magiconn
