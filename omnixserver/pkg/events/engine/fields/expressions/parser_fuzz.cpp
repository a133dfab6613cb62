// Fuzz entry point of the formula parser: any bytes as a formula text, parsed
// with and without simplification, printed, copied and evaluated. A fault
// that the parser or the evaluation catches and logs ("Panic recover in")
// is turned into a crash, so that the fuzzer reports it; the nesting limits
// keep deep texts from exhausting the stack.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"

namespace {

using namespace omnix;

// Ends the process on a record of a caught fault.
class FaultTrap final : public log::Writer {
 public:
  errors::Result<size_t> Write(std::string_view bytes) override {
    if (bytes.find("Panic recover in") != std::string_view::npos) std::abort();
    return {bytes.size(), nullptr};
  }
};

struct Harness {
  Harness() : chain(4096) {
    log::SetDefaultWriter(log::FormatJSON, log::InfoLevel,
                          log::WithOutput(std::make_shared<FaultTrap>()));
    chain.columns->Set("A", variant::IntList{0, 5, -7, 0});
    chain.columns->Set("B", variant::StringList{"", "x", "10", ""});
    chain.columns->Set("C", variant::VariantList{variant::Variant(), variant::RFloat(0.5),
                                                 variant::RString("abc"), variant::RBool(true)});
    env = gen::NewGetValueEnv();
    // Evaluate on the fuzzing thread only.
    for (int i = 0; i < expressions::kMaxParallelTaskDepth; ++i) env->GoRoutinesTreeDepthInc();
  }
  expressions::testing::Chain chain;
  std::shared_ptr<gen::GetValueEnv> env;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const gen::PartIDList pids{1, 2, 3, 0};
  for (const fields::FieldPtr& f :
       {h.chain.registry.GetField(text, nullptr), h.chain.Unsimplified(text)}) {
    if (!f) continue;
    f->ToString(false, 0);
    f->ToString(true, 0);
    const variant::RList v = f->GetValueMulti(pids, h.env.get());
    if (v.Len() != static_cast<int64_t>(pids.size())) std::abort();
    f->GetValue(2, h.env.get());
    f->Filter(pids, h.env.get());
    f->PossibleValues(0);
    f->Copy()->GetValueMulti(pids, h.env.get());
  }
  return 0;
}
