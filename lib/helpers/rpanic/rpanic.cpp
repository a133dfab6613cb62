#include "lib/helpers/rpanic/rpanic.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "lib/log/errors/errors.h"
#include "lib/log/log.h"

namespace omnix::rpanic {
namespace {

// Return addresses kept per throw: deep enough to show the failing code and
// the task around it, small enough to record on every throw.
constexpr int kMaxFrames = 48;
// Room for frames that a sanitizer's interceptor of backtrace puts in front.
constexpr int kSlack = 4;

// The thrower of the latest exception allocated on this thread. Trivial, so
// the thread-local needs no initialisation call on the throw path.
struct ThrowSite {
  const void* object;     // the exception object, as the C++ runtime hands it out
  int n;                  // how many of pcs are recorded
  void* pcs[kMaxFrames];  // return addresses, the thrower first
};
thread_local ThrowSite t_lastThrow;

using AllocateFn = void* (*)(size_t) noexcept;

AllocateFn RealAllocate() {
  static const AllocateFn real =
      reinterpret_cast<AllocateFn>(::dlsym(RTLD_NEXT, "__cxa_allocate_exception"));
  if (real == nullptr) std::abort();  // no C++ runtime to throw with
  return real;
}

// The object of the exception being handled, or null.
const void* CurrentObject() {
#ifdef __GLIBCXX__
  // libstdc++'s exception_ptr holds nothing but the object's address.
  static_assert(std::is_standard_layout_v<std::exception_ptr> &&
                sizeof(std::exception_ptr) == sizeof(void*));
  const std::exception_ptr p = std::current_exception();
  return *reinterpret_cast<void* const*>(&p);
#else
  return nullptr;
#endif
}

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                           std::free);
  return status == 0 && d ? std::string(d.get()) : std::string(name);
}

// The text form of the exception being handled.
std::string PanicValue() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s != nullptr ? s : "<nil>";
  } catch (...) {
    const std::type_info* t = abi::__cxa_current_exception_type();
    return "exception of type " + (t != nullptr ? Demangle(t->name()) : std::string("unknown"));
  }
}

// The position of the caller's frame in a backtrace taken by the callee: the
// entry that equals the callee's return address. backtrace itself, and an
// interceptor in front of it, may add frames of their own before it.
int FirstCaller(void* const* pcs, int n, const void* ret) {
  for (int i = 0; i < n && i <= kSlack + 1; ++i) {
    if (pcs[i] == ret) return i;
  }
  return std::min(n, 1);
}

// One "function\n\tfile:line\n" block per frame, the innermost first.
std::string StackText(void* const* pcs, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += errors::Frame(reinterpret_cast<uintptr_t>(pcs[i])).Format('v', "+", -1);
    out += '\n';
  }
  return out;
}

// The stack of the exception being handled: its thrower's when this thread
// threw it, else the handler's own, without this function.
[[gnu::noinline]] std::string CurrentStack() {
  const ThrowSite& site = t_lastThrow;
  const void* obj = CurrentObject();
  if (obj != nullptr && obj == site.object) return StackText(site.pcs, site.n);
  void* pcs[kMaxFrames + kSlack];
  const int n = ::backtrace(pcs, kMaxFrames + kSlack);
  const int first = FirstCaller(pcs, n, __builtin_return_address(0));
  return StackText(pcs + first, std::min(n - first, kMaxFrames));
}

}  // namespace

void Handler::Recover() const {
  if (!std::current_exception()) return;
  log::Msgf("Panic recover in %s:\n%s%s", taskName_, CurrentStack(), PanicValue());
  if (afterFunc_) afterFunc_();
}

}  // namespace omnix::rpanic

// Every exception object is allocated here before it is thrown, which is the
// one moment its thrower's stack is still whole. The object comes from the
// C++ runtime's own allocator; only the return addresses are recorded (their
// names are looked up when a guard writes them).
extern "C" void* __cxa_allocate_exception(size_t thrownSize) noexcept {
  void* obj = omnix::rpanic::RealAllocate()(thrownSize);
  omnix::rpanic::ThrowSite& site = omnix::rpanic::t_lastThrow;
  using omnix::rpanic::kMaxFrames;
  void* pcs[kMaxFrames + omnix::rpanic::kSlack];
  const int n = ::backtrace(pcs, kMaxFrames + omnix::rpanic::kSlack);
  const int first = omnix::rpanic::FirstCaller(pcs, n, __builtin_return_address(0));
  site.n = std::min(n - first, kMaxFrames);
  for (int i = 0; i < site.n; ++i) site.pcs[i] = pcs[first + i];
  site.object = obj;
  return obj;
}
