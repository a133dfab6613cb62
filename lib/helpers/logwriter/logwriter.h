// An output stream for a log writer that hands every record, as text, to a
// bounded queue; the event server's window fills its log view from it.
//
//   auto ch = std::make_shared<helpers::Channel<std::string>>(10);
//   auto w = std::make_shared<logwriter::ChannelWriter>(ch);
//   log::SetWriter("guiLogWriter", log::FormatJSON, log::InfoLevel, log::WithOutput(w));
//
// Writing never blocks and never fails: a record that finds the queue full,
// or the writer closed, is dropped, and the full length is reported written
// all the same, so the logging core and the other writers go on unaffected.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/helpers/channel.h"
#include "lib/log/writer.h"

namespace omnix::logwriter {

class ChannelWriter final : public log::Writer {
 public:
  // ch: the queue, made by the owner with the room it wants.
  explicit ChannelWriter(std::shared_ptr<helpers::Channel<std::string>> ch) : ch(std::move(ch)) {}

  // Copies the bytes into the queue unless it is full or the writer closed;
  // gives the length of bytes and no error in every case.
  errors::Result<size_t> Write(std::string_view bytes) override;

  // The queue, for the reader.
  const std::shared_ptr<helpers::Channel<std::string>>& GetChannel() const { return ch; }

  // Marks the writer closed, then closes the queue: the reader receives the
  // texts still waiting and after them the end of the queue.
  void Close();

 private:
  std::shared_ptr<helpers::Channel<std::string>> ch;  // the queue the reader takes texts from
  std::atomic<int32_t> closed{0};                     // 0 open, 1 closed
};

}  // namespace omnix::logwriter
