#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"

#include <algorithm>
#include <random>

namespace omnix::gen {
namespace {

// Context IDs only tell log lines of concurrent requests apart, so three
// digits are enough to read and a collision now and then is harmless.
constexpr int kEnvIDMin = 100;
constexpr int kEnvIDMax = 999;

int RandomEnvID() {
  thread_local std::mt19937 rng{std::random_device{}()};
  return std::uniform_int_distribution<int>(kEnvIDMin, kEnvIDMax)(rng);
}

}  // namespace

GetValueEnv::GetValueEnv()
    : UDFLoopDetected(std::make_shared<std::atomic<bool>>(false)),
      envid_(std::to_string(RandomEnvID())) {}

std::shared_ptr<GetValueEnv> NewGetValueEnv() { return std::make_shared<GetValueEnv>(); }

std::shared_ptr<GetValueEnv> GetValueEnv::Copy() const {
  std::shared_ptr<GetValueEnv> c(new GetValueEnv(CopyTag{}));
  c->AutoRankID = AutoRankID;
  c->Selector = Selector;
  c->Invoice = Invoice;
  c->UDFParams = UDFParams;
  c->UDFRecursionCount = UDFRecursionCount;
  c->UDFLoopDetected = UDFLoopDetected;
  c->PositionXList = PositionXList;
  c->CurrentRawDataEntry = CurrentRawDataEntry;
  c->depth_ = depth_;
  c->goRoutinesTreeDepth_.store(goRoutinesTreeDepth_.load());
  c->contextChain_ = contextChain_;
  const int32_t n = childCount_.fetch_add(1) + 1;
  c->envid_ = envid_ + "/" + std::to_string(n);
  return c;
}

bool GetValueEnv::ContextChainAdd(int64_t id) {
  if (ContextChainHas(id)) return false;
  contextChain_.push_back(id);
  return true;
}

void GetValueEnv::ContextChainRemove(int64_t id) {
  const auto it = std::find(contextChain_.rbegin(), contextChain_.rend(), id);
  if (it != contextChain_.rend()) contextChain_.erase(std::next(it).base());
}

bool GetValueEnv::ContextChainHas(int64_t id) const {
  return std::find(contextChain_.begin(), contextChain_.end(), id) != contextChain_.end();
}

log::Entry GetValueEnv::AugmentLog(log::Entry e) const {
  if (!e) return e;
  e.String("env", envid_);
  if (depth_ <= 0) return e;
  std::string prefix;
  prefix.reserve(static_cast<size_t>(depth_) * 2);
  for (int64_t i = 0; i < depth_; ++i) prefix += "|_";
  return e.Prefix(prefix);
}

std::shared_ptr<GetValueEnv> Copy(const GetValueEnv* env) {
  return env != nullptr ? env->Copy() : NewGetValueEnv();
}

int64_t Depth(const GetValueEnv* env) { return env != nullptr ? env->Depth() : 0; }

void DepthInc(GetValueEnv* env) {
  if (env != nullptr) env->DepthInc();
}

void DepthDec(GetValueEnv* env) {
  if (env != nullptr) env->DepthDec();
}

std::string ID(const GetValueEnv* env) { return env != nullptr ? env->ID() : std::string(); }

log::Entry AugmentLog(const GetValueEnv* env, log::Entry e) {
  return env != nullptr ? env->AugmentLog(std::move(e)) : e;
}

void GoRoutinesTreeDepthInc(GetValueEnv* env) {
  if (env != nullptr) env->GoRoutinesTreeDepthInc();
}

void GoRoutinesTreeDepthDec(GetValueEnv* env) {
  if (env != nullptr) env->GoRoutinesTreeDepthDec();
}

int32_t GoRoutinesTreeDepthGet(const GetValueEnv* env) {
  return env != nullptr ? env->GoRoutinesTreeDepthGet() : 0;
}

}  // namespace omnix::gen
