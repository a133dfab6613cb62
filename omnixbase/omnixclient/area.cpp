#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

errors::Result<std::string> ReadAnswerText(omnixconn::ExecResult r) {
  if (r.err) return {{}, std::move(r.err)};
  auto [text, err] = omnixconn::ReadAll(r.data.get());
  if (err) return {{}, errors::Wrap(err)};
  return {std::move(text), nullptr};
}

}  // namespace omnix::omnixclient
