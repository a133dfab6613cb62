#include "omnixserver/cmd/omnixserver2/flags.h"

#include <charconv>

#include "lib/helpers/unicode.h"

namespace omnix::omnixserver2 {

namespace {

struct Def {
  const char* name;
  const char* help;
  std::string Flags::*text;  // a text flag, or
  int64_t Flags::*number;    // an integer flag
};

const std::vector<Def>& Defs() {
  static const std::vector<Def> defs = {
      {"port", "listening port", nullptr, &Flags::port},
      {"crmSystemAPIKey", "", &Flags::crmSystemAPIKey, nullptr},
      {"settingsDir", "", &Flags::settingsDir, nullptr},
      {"workingDir", "", &Flags::workingDir, nullptr},
      {"logDir", "", &Flags::logDir, nullptr},
      {"hostname", "", &Flags::hostname, nullptr},
      {"dbserver", "MariaDB server address", &Flags::dbserver, nullptr},
      {"dbuser", "MariaDB user", &Flags::dbuser, nullptr},
      {"dbpass", "MariaDB password", &Flags::dbpass, nullptr},
      {"eventDir", "folder of the event files that clients may open, create and replace",
       &Flags::eventDir, nullptr},
      {"maxUploadMB", "largest event file an upload may carry, in MiB", nullptr,
       &Flags::maxUploadMB},
      {"address", "listening address of the job port (empty: all interfaces)", &Flags::address,
       nullptr},
      {"debugAddress", "listening address of the diagnostic interface", &Flags::debugAddress,
       nullptr},
      {"maxConnections", "client connections served at once", nullptr, &Flags::maxConnections},
      {"maxJobsPerConnection", "jobs in flight per connection", nullptr,
       &Flags::maxJobsPerConnection},
      {"maxUnreadMB",
       "answers a client may leave unread, in MiB, before its connection's jobs wait for it",
       nullptr, &Flags::maxUnreadMB},
      {"maxCreateBlanks", "most participants one request may create as blanks", nullptr,
       &Flags::maxCreateBlanks},
      {"maxDebugConnections", "diagnostic requests served at once", nullptr,
       &Flags::maxDebugConnections},
      {"debugReadTimeout", "seconds a diagnostic request may take to arrive", nullptr,
       &Flags::debugReadTimeout},
      {"participantPortalHost", "host of the participant portal in registration change links",
       &Flags::participantPortalHost, nullptr},
      {"registrationPortalHost", "host of the registration portal in registration change links",
       &Flags::registrationPortalHost, nullptr},
      {"paymentServer", "base address of the payment service (http:// or https:// and host)",
       &Flags::paymentServer, nullptr},
  };
  return defs;
}

const Def* Find(std::string_view name) {
  for (const Def& d : Defs()) {
    if (name == d.name) return &d;
  }
  return nullptr;
}

bool Set(Flags& f, const Def& d, const std::string& value, std::string& error) {
  if (d.text) {
    f.*d.text = value;
    return true;
  }
  int64_t n = 0;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || p != value.data() + value.size() || value.empty()) {
    error = "invalid value \"" + value + "\" for flag -" + d.name + ": parse error";
    return false;
  }
  f.*d.number = n;
  return true;
}

}  // namespace

ParseResult ParseFlags(const std::vector<std::string>& args,
                       const std::function<const char*(const char*)>& getenv) {
  ParseResult r;
  std::vector<bool> given(Defs().size(), false);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // the first non-flag ends the flags
    if (a == "--") break;
    std::string_view body(a);
    body.remove_prefix(body.substr(0, 2) == "--" ? 2 : 1);
    std::string name(body.substr(0, body.find('=')));
    if (name == "help" || name == "h") return r;
    const Def* d = Find(name);
    if (!d) {
      r.error = "flag provided but not defined: -" + name;
      return r;
    }
    std::string value;
    if (body.find('=') != std::string_view::npos) {
      value = std::string(body.substr(body.find('=') + 1));
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      r.error = "flag needs an argument: -" + name;
      return r;
    }
    if (!Set(r.flags, *d, value, r.error)) return r;
    given[d - Defs().data()] = true;
  }
  for (size_t k = 0; k < Defs().size(); ++k) {
    if (given[k]) continue;
    const Def& d = Defs()[k];
    std::string envName = helpers::ToUpper(d.name);
    if (const char* v = getenv(envName.c_str())) {
      if (!Set(r.flags, d, v, r.error)) {
        r.error += " (environment " + envName + ")";
        return r;
      }
    }
  }
  // The payment service is reached over HTTP only; anything else would be
  // handed to the transfer library as whatever scheme it names.
  const std::string& pay = r.flags.paymentServer;
  if (!pay.empty() && pay.rfind("http://", 0) != 0 && pay.rfind("https://", 0) != 0) {
    r.error = "invalid value \"" + pay + "\" for flag -paymentServer: not an http or https address";
    return r;
  }
  r.ok = true;
  return r;
}

std::string Usage() {
  Flags defaults;
  std::string out = "Usage of OmnixServer2:\n";
  for (const Def& d : Defs()) {
    out += "  -" + std::string(d.name);
    out += d.number ? " int\n" : " string\n";
    out += "    \t" + std::string(d.help);
    std::string def = d.number ? std::to_string(defaults.*d.number) : defaults.*d.text;
    if (!def.empty())
      out += std::string(*d.help ? " " : "") + "(default " + (d.number ? def : "\"" + def + "\"") +
             ")";
    out += "\n";
  }
  out += "Each flag not given is read from the environment variable of its name in upper case.\n";
  return out;
}

}  // namespace omnix::omnixserver2
