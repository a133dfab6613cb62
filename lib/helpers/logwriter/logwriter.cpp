#include "lib/helpers/logwriter/logwriter.h"

namespace omnix::logwriter {

errors::Result<size_t> ChannelWriter::Write(std::string_view bytes) {
  // The flag saves the copy after Close; a write racing with Close is
  // refused by the closed queue itself, never put into it.
  if (closed.load(std::memory_order_acquire) == 0) ch->TrySend(std::string(bytes));
  return {bytes.size(), nullptr};
}

void ChannelWriter::Close() {
  closed.store(1, std::memory_order_release);
  ch->Close();
}

}  // namespace omnix::logwriter
