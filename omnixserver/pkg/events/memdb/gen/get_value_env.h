// GetValueEnv: the calculation context that every evaluation of a field,
// formula, filter, sort or calculator of an event carries.
//
// It transports what one request's evaluation needs beyond the participant
// numbers: the automatic ranking and selector of the list being produced, the
// invoice or raw-data record under evaluation, the parameters of user-defined
// functions with their recursion guard, the positions for position fields,
// the chain of calculators entered on this path (to detect re-entry and wait
// cycles), the logging depth and the nesting depth of worker tasks.
//
// Copy rule: a context is used by one task at a time. When evaluation fans out
// to worker tasks, each task gets its own Copy. A copy shares the parameter
// and position maps, the invoice, the raw-data record and the loop flag with
// its parent and gets its own context chain; its ID is the parent's ID, "/"
// and the number of copies made so far (417/1, 417/2, then 417/2/1 for the
// first copy of 417/2). Shared maps are only read: a user-defined function
// installs a new map in its own context instead of changing the shared one.
// Only the copy counter, the task depth and the loop flag are changed from
// several tasks, and those are atomic.
//
// The context is a log augmenter: it adds the field "env" with its ID and
// puts "|_" once per logging depth in front of the message.
//
// Evaluation code passes the context down as a plain pointer that may be
// null; the free functions below (Copy, Depth, ID, ...) accept a missing
// context the way the calculation expects. The context-chain operations need
// a context: callers that received none create one with NewGetValueEnv.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/entry.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::invoice {
struct WithDetails;  // an invoice with its items and details
}  // namespace omnix::invoice
namespace omnix::model {
struct RawData;  // one stored detection
}  // namespace omnix::model

namespace omnix::gen {

// One value of a parameter of a user-defined function.
struct UDFParamValue {
  PartID PID = 0;          // the participant the value was evaluated for
  variant::Variant Value;  // the value
};

// Parameter name (upper case) to its values: either exactly one entry (the
// function was evaluated for one participant) or one per participant number
// (length = highest number + 1).
using UDFParamMap = std::map<std::string, std::vector<UDFParamValue>, std::less<>>;

// Participant number to its position, for position fields.
using PositionMap = std::map<PartID, int64_t>;

class GetValueEnv {
 public:
  // Automatic ranking of the list being produced; a field asking for ranking -1 uses it.
  int64_t AutoRankID = 0;
  // Selector of the list being produced.
  std::string Selector;
  // The invoice whose fields are evaluated; may be null.
  std::shared_ptr<const invoice::WithDetails> Invoice;
  // Parameters of the user-defined function being evaluated; may be null.
  std::shared_ptr<const UDFParamMap> UDFParams;
  // Nesting level of user fields and user-defined functions on this path.
  int64_t UDFRecursionCount = 0;
  // Raised when the nesting limit is exceeded; shared by a context and all its copies.
  std::shared_ptr<std::atomic<bool>> UDFLoopDetected;
  // Positions for position fields of the current multi-column evaluation; may be null.
  std::shared_ptr<const PositionMap> PositionXList;
  // The detection being evaluated (trigger and export data); may be null.
  std::shared_ptr<const model::RawData> CurrentRawDataEntry;

  // A new context, as NewGetValueEnv makes it. A context is never copied by
  // value: use Copy, which keeps IDs unique.
  GetValueEnv();
  GetValueEnv(const GetValueEnv&) = delete;
  GetValueEnv& operator=(const GetValueEnv&) = delete;

  // A new context for a worker task (see the copy rule above). Safe to call
  // from several tasks at once on the same parent.
  std::shared_ptr<GetValueEnv> Copy() const;

  // Appends id unless it is in the chain already; true when appended.
  bool ContextChainAdd(int64_t id);
  // Removes the last occurrence of id, keeping the order of the others.
  void ContextChainRemove(int64_t id);
  bool ContextChainHas(int64_t id) const;
  // The chain itself, oldest first (not a copy).
  std::vector<int64_t>& ContextChainGet() { return contextChain_; }
  const std::vector<int64_t>& ContextChainGet() const { return contextChain_; }

  int64_t Depth() const { return depth_; }
  void DepthInc() { ++depth_; }
  void DepthDec() { --depth_; }

  // The context's ID.
  const std::string& ID() const { return envid_; }

  // Adds "env" with the ID and prefixes the message with "|_" per depth.
  log::Entry AugmentLog(log::Entry e) const;

  void GoRoutinesTreeDepthInc() { goRoutinesTreeDepth_.fetch_add(1); }
  void GoRoutinesTreeDepthDec() { goRoutinesTreeDepth_.fetch_sub(1); }
  int32_t GoRoutinesTreeDepthGet() const { return goRoutinesTreeDepth_.load(); }

 private:
  struct CopyTag {};
  // An empty shell that Copy fills in (no random ID, no loop flag of its own).
  explicit GetValueEnv(CopyTag) {}

  std::vector<int64_t> contextChain_;  // IDs of the calculate-once guards entered, oldest first
  int64_t depth_ = 0;                  // logging depth
  mutable std::atomic<int32_t> childCount_{0};   // copies made from this context
  std::string envid_;                            // the context's ID
  std::atomic<int32_t> goRoutinesTreeDepth_{0};  // nesting level of worker tasks
};

// A new context: a fresh loop flag (false), an ID from 100 to 999 chosen at
// random, everything else empty or 0.
std::shared_ptr<GetValueEnv> NewGetValueEnv();

// The operations that accept a missing context (env may be null).

// A copy of env; a new context when env is null.
std::shared_ptr<GetValueEnv> Copy(const GetValueEnv* env);
// 0 for a missing context.
int64_t Depth(const GetValueEnv* env);
// Nothing for a missing context.
void DepthInc(GetValueEnv* env);
void DepthDec(GetValueEnv* env);
// The empty text for a missing context.
std::string ID(const GetValueEnv* env);
// The entry unchanged for a missing context.
log::Entry AugmentLog(const GetValueEnv* env, log::Entry e);
// Nothing, and 0, for a missing context.
void GoRoutinesTreeDepthInc(GetValueEnv* env);
void GoRoutinesTreeDepthDec(GetValueEnv* env);
int32_t GoRoutinesTreeDepthGet(const GetValueEnv* env);

// A context that may be missing, as a log augmenter:
//   log::Info().Msg("calculated", gen::EnvAugmenter{env}, *logAugmentor);
struct EnvAugmenter {
  const GetValueEnv* env;  // the context; may be null
  log::Entry AugmentLog(log::Entry e) const { return gen::AugmentLog(env, std::move(e)); }
};

}  // namespace omnix::gen
