// Names and source lines come from the libbacktrace backend in its shared
// library; without this the header-only default would give neither.
#define BOOST_STACKTRACE_LINK

#include "lib/log/errors/errors.h"

#include <execinfo.h>

#include <algorithm>
#include <boost/stacktrace/frame.hpp>
#include <cctype>

#include "lib/log/errors/kinds.h"

namespace omnix::errors {
namespace {

// A foreign error that is only a text.
class textErr final : public ErrorObject {
 public:
  explicit textErr(std::string text) : text_(std::move(text)) {}
  std::string Error() const override { return text_; }

 private:
  std::string text_;  // the whole error text
};

std::shared_ptr<const Err> AsErr(const errors::Error& err) {
  return std::dynamic_pointer_cast<const Err>(err);
}

// getErr for the package's own functions. Always inlined, so that Adopt is
// called directly by the function through which the error enters the package.
[[gnu::always_inline]] inline std::shared_ptr<const Err> getErr(const errors::Error& err) {
  // Adopt gives only own kinds.
  return std::static_pointer_cast<const Err>(detail::Adopt(err));
}

// What resolving one return address gives.
struct Resolved {
  std::string name;  // full function name
  std::string file;  // full source path
  int line = 0;      // source line
  bool known() const { return name != "unknown"; }
};

// Unresolvable parts read "unknown" (line 0).
Resolved Resolve(uintptr_t pc) {
  Resolved r{"unknown", "unknown", 0};
  if (pc == 0) return r;
  // A return address points behind the call; the call itself is one byte before.
  const boost::stacktrace::frame f(reinterpret_cast<const void*>(pc - 1));
  std::string name = f.name();
  if (name.empty()) return r;
  r.name = std::move(name);
  std::string file = f.source_file();
  if (!file.empty()) r.file = std::move(file);
  r.line = static_cast<int>(f.source_line());
  return r;
}

// Text after the last "/", ignoring trailing ones; "." for an empty path.
std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Splits a qualified name into its components at the "::" outside brackets,
// leaving out a leading return type and anything after the parameter list
// (" const", " &&"). The symbols of "operator<", "operator()" and their kin
// are not brackets.
std::vector<std::string_view> Components(std::string_view name) {
  std::vector<std::string_view> parts;
  int depth = 0;
  bool params_closed = false;  // a parameter list just ended at the outer level
  size_t start = 0;
  const auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 8, "operator") == 0 && (i == 0 || !ident(name[i - 1])) &&
        (i + 8 >= name.size() || !ident(name[i + 8]))) {
      i += 8;
      if (name.compare(i, 2, "()") == 0 || name.compare(i, 2, "[]") == 0) {
        i += 2;
      } else {
        while (i < name.size() &&
               std::string_view("<>=-!*&+|^~%/,").find(name[i]) != std::string_view::npos) {
          ++i;
        }
      }
      --i;
      continue;
    }
    const char c = name[i];
    if (c == '(' || c == '<' || c == '[' || c == '{') {
      ++depth;
      params_closed = false;
    } else if ((c == ')' || c == '>' || c == ']' || c == '}') && depth > 0) {
      --depth;
      params_closed = depth == 0 && c == ')';
    } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      parts.push_back(name.substr(start, i - start));
      start = i + 2;
      ++i;
      params_closed = false;
    } else if (depth == 0 && c == ' ') {
      if (params_closed) {
        parts.push_back(name.substr(start, i - start));
        return parts;
      }
      // A blank before the name ends a return type ("int omnix::Foo<int>()"),
      // except after "operator" (conversions, "operator new").
      if (!name.substr(0, i).ends_with("operator")) {
        parts.clear();
        start = i + 1;
      }
    }
  }
  parts.push_back(name.substr(start));
  return parts;
}

// A component without its template arguments and parameter list; lambdas and
// other local entities ("{lambda(int)#1}") keep their brace form, shortened.
std::string ShortComponent(std::string_view c) {
  if (c.starts_with("{lambda")) {
    const size_t hash = c.rfind('#');
    std::string out = "{lambda";
    if (hash != std::string_view::npos) out.append(c.substr(hash, c.size() - hash - 1));
    return out.append(1, '}');
  }
  if (c.starts_with("operator")) {
    // "operator()(int)" -> "operator()", "operator<<(...)" -> "operator<<".
    size_t i = 8;
    if (c.compare(i, 2, "()") == 0) return "operator()";
    while (i < c.size() && c[i] != '(') ++i;
    return std::string(c.substr(0, i));
  }
  size_t end = c.size();
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i] == '<' || c[i] == '(') {
      end = i;
      break;
    }
  }
  return std::string(c.substr(0, end));
}

// Whether a component names a namespace: the system's namespaces and the
// standard ones are lower case, its types and functions upper camel case.
bool IsNamespace(std::string_view c) {
  return c == "(anonymous namespace)" ||
         (!c.empty() && (std::islower(static_cast<unsigned char>(c[0])) || c[0] == '_') &&
          c.find_first_of("<({") == std::string_view::npos);
}

}  // namespace

// ---- Short names ----------------------------------------------------------

// The platform's qualified names are demangled C++ names such as
//   "std::string omnix::decimal::Decimal::FromString(std::basic_string_view<char>) const"
// They are mapped the way package-qualified names are shortened: the package
// part goes and the rest stays. Concretely: a " [clone .constprop.0]" suffix,
// a leading return type, template arguments and parameter lists are dropped;
// then the leading namespace components (the package path; lower case by the
// naming rules, or an anonymous namespace) are cut, keeping at least the last
// component. What remains keeps "::": a method keeps its type in front
// ("Decimal::FromString"), and a lambda keeps the function that encloses it,
// with its "operator()" left out ("Bar::{lambda#1}").
std::string funcname(std::string_view name) {
  if (const size_t clone = name.find(" [clone "); clone != std::string_view::npos) {
    name = name.substr(0, clone);
  }
  std::vector<std::string_view> parts = Components(name);
  size_t first = 0;
  while (first + 1 < parts.size() && IsNamespace(parts[first])) ++first;
  std::string out;
  for (size_t i = first; i < parts.size(); ++i) {
    std::string c = ShortComponent(parts[i]);
    if (c == "operator()" && i > first && parts[i - 1].starts_with("{lambda")) continue;
    if (!out.empty()) out += "::";
    out += c;
  }
  return out;
}

// ---- stack ----------------------------------------------------------------

stack stack::callers() {
  // backtrace() does not record itself, so its first address normally lies in
  // callers and the second in the function that called callers; together with
  // the primitive these are the skipCallers frames. A sanitizer's interceptor
  // can add a frame of its own in front, so the frames are counted off from
  // this function's own return address where it is found.
  constexpr int kSkip = skipCallers - 1;
  // Room for frames in front of ours (an interceptor) beyond the usual ones.
  constexpr int kSlack = 4;
  void* raw[maxFrames + kSkip + kSlack];
  const int got = ::backtrace(raw, maxFrames + kSkip + kSlack);
  const void* const own_return = __builtin_return_address(0);
  int first = kSkip;
  for (int i = 0; i < got && i <= kSkip + kSlack; ++i) {
    if (raw[i] == own_return) {
      first = i + 1;
      break;
    }
  }
  stack s;
  for (int i = first; i < got && s.n_ < maxFrames; ++i) {
    s.pcs_[s.n_++] = reinterpret_cast<uintptr_t>(raw[i]);
  }
  detail::KeepFrame();
  return s;
}

std::string stack::Stack(int skip) const {
  std::string out;
  if (skip < 0) skip = 0;
  for (int i = skip; i < n_; ++i) {
    const Resolved r = Resolve(pcs_[i]);
    const std::string name = r.known() ? funcname(r.name) : r.name;
    const std::string& file = r.file;
    const int line = r.line;
    const std::string line_no = std::to_string(line);
    const size_t padded = std::max(name.size() + 1, static_cast<size_t>(funcWidth));
    out.reserve(out.size() + indent + 2 + padded + file.size() + 1 + line_no.size() + 1);
    out.append(indent, ' ');
    out += "> ";
    out += name;
    out.append(padded - name.size(), ' ');
    out += file;
    out += ':';
    out += line_no;
    out += '\n';
  }
  return out;
}

errors::StackTrace stack::StackTrace() const {
  errors::StackTrace st;
  st.frames.reserve(n_);
  for (int i = 0; i < n_; ++i) st.frames.emplace_back(pcs_[i]);
  return st;
}

std::string stack::Format(char verb, std::string_view flags, int /*width*/) const {
  std::string out;
  if (verb == 'v' && flags.find('+') != std::string_view::npos) {
    for (int i = 0; i < n_; ++i) {
      out += '\n';
      out += Frame(pcs_[i]).Format('v', "+", -1);
    }
  }
  return out;
}

// ---- Frame and StackTrace --------------------------------------------------

std::string Frame::Format(char verb, std::string_view flags, int width) const {
  const bool plus = flags.find('+') != std::string_view::npos;
  switch (verb) {
    case 's': {
      const Resolved r = Resolve(pc_);
      if (!plus) return BaseName(r.file);
      if (!r.known()) return r.name;
      return r.name + "\n\t" + r.file;
    }
    case 'd':
      return std::to_string(Resolve(pc_).line);
    case 'n': {
      const Resolved r = Resolve(pc_);
      std::string name = r.known() && !plus ? funcname(r.name) : r.name;
      if (width > 0 && name.size() < static_cast<size_t>(width)) {
        name.append(width - name.size(), ' ');
      }
      return name;
    }
    case 'f': {
      const Resolved r = Resolve(pc_);
      return plus ? r.file + ":" + std::to_string(r.line) : r.file;
    }
    case 'v':
      return Format('s', flags, width) + ":" + Format('d', flags, width);
    default:
      return "";
  }
}

std::string StackTrace::Format(char verb, std::string_view flags, int width) const {
  const bool plus = flags.find('+') != std::string_view::npos;
  const bool sharp = flags.find('#') != std::string_view::npos;
  std::string out;
  switch (verb) {
    case 'v':
      if (plus) {
        for (const Frame& f : frames) {
          out += '\n';
          out += f.Format('v', "+", width);
        }
        return out;
      }
      if (sharp) {
        // The C++ rendering: the type and its frames' addresses as an initializer.
        out = "errors::StackTrace{";
        for (size_t i = 0; i < frames.size(); ++i) {
          if (i > 0) out += ", ";
          out += helpers::Sprintf("%#x", frames[i].pc());
        }
        out += '}';
        return out;
      }
      [[fallthrough]];
    case 's':
      out = "[";
      for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) out += ' ';
        out += frames[i].Format(verb, "", width);
      }
      out += ']';
      return out;
    default:
      return out;
  }
}

// ---- Kinds ----------------------------------------------------------------

std::string msgErr::Error() const { return msg_ + ": " + cause_->Error(); }

std::shared_ptr<FieldsMap> fieldsErr::getFields() const {
  std::shared_ptr<FieldsMap> merged = cause_->getFields();
  if (!merged) merged = std::make_shared<FieldsMap>();
  if (fields_) {
    for (const auto& [k, v] : *fields_) (*merged)[k] = v;
  }
  return merged;
}

// ---- FieldValue -------------------------------------------------------------

bool FieldValue::operator==(const FieldValue& o) const {
  if (v.index() != o.v.index()) return false;
  if (const auto* c = std::get_if<std::shared_ptr<const CustomValue>>(&v)) {
    const auto& oc = std::get<std::shared_ptr<const CustomValue>>(o.v);
    if (*c == oc) return true;
    if (!*c || !oc) return false;
    return (*c)->MarshalJSON() == oc->MarshalJSON();
  }
  return v == o.v;
}

// ---- Package functions --------------------------------------------------------

errors::Error Foreign(std::string text) { return std::make_shared<const textErr>(std::move(text)); }

namespace detail {

[[gnu::noinline]] errors::Error NewBase(std::string msg) {
  errors::Error e = std::make_shared<const baseErr>(stack::callers(), std::move(msg));
  KeepFrame();
  return e;
}

// Own kinds unchanged; a foreign error in a stackErr with a stack whose first
// frame is the caller of this function.
[[gnu::noinline]] errors::Error Adopt(const errors::Error& err) {
  if (AsErr(err)) return err;
  errors::Error e = std::make_shared<const stackErr>(err, stack::callers());
  KeepFrame();
  return e;
}

}  // namespace detail

[[gnu::noinline]] errors::Error Msg::AugmentErr(const errors::Error& err) const {
  if (!err) return nullptr;
  errors::Error e = std::make_shared<const msgErr>(getErr(err), text);
  detail::KeepFrame();
  return e;
}

[[gnu::noinline]] errors::Error ErrNo::AugmentErr(const errors::Error& err) const {
  if (!err) return nullptr;
  errors::Error e = std::make_shared<const numberErr>(getErr(err), no);
  detail::KeepFrame();
  return e;
}

[[gnu::noinline]] errors::Error Fields::AugmentErr(const errors::Error& err) const {
  if (!err) return nullptr;
  errors::Error e = std::make_shared<const fieldsErr>(getErr(err), map);
  detail::KeepFrame();
  return e;
}

[[gnu::noinline]] errors::Error WithMsg(const errors::Error& err, std::string msg) {
  if (!err) return nullptr;
  errors::Error e = std::make_shared<const msgErr>(getErr(err), std::move(msg));
  detail::KeepFrame();
  return e;
}

[[gnu::noinline]] errors::Error WithErrNo(const errors::Error& err, int64_t no) {
  if (!err) return nullptr;
  errors::Error e = std::make_shared<const numberErr>(getErr(err), no);
  detail::KeepFrame();
  return e;
}

bool Is(const errors::Error& err, const errors::Error& target) {
  if (!target) return !err;
  for (errors::Error link = err; link; link = link->Unwrap()) {
    if (link == target) return true;
    if (link->Is(target)) return true;
  }
  return false;
}

int64_t No(const errors::Error& err) {
  const auto own = AsErr(err);
  return own ? own->getNo() : 0;
}

std::shared_ptr<FieldsMap> GetFields(const errors::Error& err) {
  const auto own = AsErr(err);
  return own ? own->getFields() : nullptr;
}

std::string Stack(const errors::Error& err, int skip) {
  const auto* tracer = dynamic_cast<const Tracer*>(err.get());
  return tracer ? tracer->Stack(skip) : std::string();
}

std::string Text(const errors::Error& err) { return err ? err->Error() : std::string(); }

}  // namespace omnix::errors
