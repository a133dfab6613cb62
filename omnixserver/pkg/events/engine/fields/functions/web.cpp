#include "omnixserver/pkg/events/engine/fields/functions/web.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "lib/helpers/general/general.h"
#include "lib/helpers/netaddr.h"
#include "lib/json/codec.h"
#include "lib/log/log.h"
#include "model/registration/registration.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"

namespace omnix::functions {

namespace {

// ---- configuration -------------------------------------------------------

std::mutex gConfigMux;
std::string gParticipantPortal = "my.example.com";       // replaced at start-up
std::string gRegistrationPortal = "events.example.com";  // replaced at start-up
std::vector<int> gOwnPorts;

std::atomic<bool> gAllowLoopback{false};
// The time after which a call starts no further request, and the limit of
// one request with its redirects.
std::atomic<int64_t> gBudgetMs{10000};
std::atomic<int64_t> gRequestTimeoutMs{20000};
constexpr long kMaxRedirects = 10;

// ---- ChangeLink ----------------------------------------------------------

// A URL query component: letters, digits, "-", "_", "." and "~" stay, a
// blank becomes "+", every other byte "%XX".
std::string queryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

class FuncChangeLink final : public Function {
 public:
  explicit FuncChangeLink(const Services& s) : settings_(s.Settings), fields_(s.Fields) {}
  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    if (settings_) d.AddEntity(settings_->EntityID());
  }
  std::string_view GetName() const override { return "ChangeLink"; }
  FuncType GetType() const override { return kFuncTypeFunction; }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().empty() || settings_ == nullptr || fields_ == nullptr) return out;
    const std::vector<variant::RList> p = params.EvalParams(pids, env);
    const variant::StringList names = p[0].ToString();
    variant::StringList portals(n);
    if (p.size() > 1) portals = p[1].ToString();
    auto field = [&](const char* name) {
      const fields::FieldPtr f = fields_->GetField(name, nullptr);
      return (f ? f->GetValueMulti(pids, env) : variant::NewVariantList(n)).ToString();
    };
    const variant::StringList groupIDs = field("groupID");
    const variant::StringList ids = field("ID");
    std::string participantPortal, registrationPortal;
    {
      std::lock_guard lock(gConfigMux);
      participantPortal = gParticipantPortal;
      registrationPortal = gRegistrationPortal;
    }
    const std::string eventID = settings_->GetValueNoError("FileGUID").toString();

    std::optional<std::string> lastName;
    registration::Registration reg;
    for (size_t i = 0; i < n && i < names.size(); ++i) {
      const std::string& name = names[i];
      if (name.empty()) continue;
      if (!lastName || *lastName != name) {
        lastName = name;
        reg = registration::Registration();
        const variant::Variant v = settings_->GetValueNoError("Registration_" + name);
        if (v.IsEmpty() || json::Unmarshal(v.toString(), reg) != nullptr) {
          reg = registration::Registration();  // counts as one without a salt
        }
      }
      if (reg.ChangeKeySalt.empty()) continue;
      std::string changeID;
      if (reg.Type == "change_single") {
        changeID = i < ids.size() ? ids[i] : std::string();
      } else if (reg.Type == "change_group") {
        changeID = !reg.ChangeIdentityField.empty() ? (i < ids.size() ? ids[i] : std::string())
                                                    : (i < groupIDs.size() ? groupIDs[i] : "");
      } else {
        continue;
      }
      const std::string& portal = i < portals.size() ? portals[i] : std::string();
      std::string link;
      if (portal.empty() || portal == "my") {
        link = "https://" + participantPortal + "/" + eventID +
               "?regname=" + queryEscape(reg.Name) + "&k=" + queryEscape(reg.Key);
      } else if (portal == "events") {
        link = "https://" + registrationPortal + "/registrations/?event=" + eventID +
               "&n=" + queryEscape(reg.Name) + "&k=" + queryEscape(reg.Key);
      } else {
        link = "https://" + portal + (portal.find('?') != std::string::npos ? "&" : "?") +
               "n=" + queryEscape(reg.Name) + "&k=" + queryEscape(reg.Key);
      }
      link += "&changeID=" + changeID +
              "&changeKey=" + queryEscape(ChangeKey(changeID, reg.ChangeKeySalt, eventID));
      out[i] = std::move(link);
    }
    return out;
  }

 private:
  fields::Settings* settings_;
  fields::Fields* fields_;
};

// ---- openURL -------------------------------------------------------------

int portOf(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
  if (sa->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port);
  return 0;
}

// Decides every connection libcurl would open, redirects included, on the
// address it resolved.
curl_socket_t openSocket(void*, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  const sockaddr* sa = &address->addr;
  const bool local = helpers::IsLocalMachineAddress(sa);
  if (local && !gAllowLoopback.load()) return CURL_SOCKET_BAD;
  std::vector<int> own;
  {
    std::lock_guard lock(gConfigMux);
    own = gOwnPorts;
  }
  // Even where the tests let formulas reach this machine, the server's own
  // ports stay closed to them.
  if (local && std::find(own.begin(), own.end(), portOf(sa)) != own.end()) {
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

struct Body {
  std::string data;
};

size_t writeBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
  Body* b = static_cast<Body*>(userdata);
  const size_t n = size * nmemb;
  const size_t room = kMaxOpenURLBody - b->data.size();
  if (n > room) {
    b->data.append(ptr, room);
    return 0;  // stops the transfer; what was read is kept
  }
  b->data.append(ptr, n);
  return n;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body of the answer, whatever its status; nothing when no answer came.
std::optional<std::string> fetch(CURL* h, const std::string& url) {
  Body body;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK && (status == 0 || rc == CURLE_OPERATION_TIMEDOUT)) return std::nullopt;
  return std::move(body.data);
}

class FuncOpenURL final : public NamedFunction {
 public:
  FuncOpenURL() : NamedFunction("openURL") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::VariantList out(n);
    if (params.GetParams().empty()) return out;
    const variant::StringList urls = params.EvalParams(pids, env)[0].ToString();
    globalInit();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
    if (!h) return out;
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(gRequestTimeoutMs.load()));
    // A proxy would make the connection on our behalf, past the address
    // checks below.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "OmnixServer2");

    const auto start = std::chrono::steady_clock::now();
    const int64_t budget = gBudgetMs.load();
    std::map<std::string, std::string> cache;
    for (size_t i = 0; i < n && i < urls.size(); ++i) {
      const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
      if (elapsed > budget) {
        out[i] = variant::RString("<Timeout exceeded>");
        continue;
      }
      if (auto it = cache.find(urls[i]); it != cache.end()) {
        out[i] = variant::RString(it->second);
        continue;
      }
      std::optional<std::string> body = fetch(c, urls[i]);
      if (!body) continue;  // nothing cached: a later participant tries again
      out[i] = variant::RString(*body);
      cache.emplace(urls[i], std::move(*body));
    }
    return out;
  }
};

}  // namespace

std::string ChangeKey(std::string_view changeID, std::string_view salt, std::string_view eventID) {
  std::string text;
  text.append(changeID).append("_").append(salt).append("_").append(eventID);
  std::string key = helpers::GetMD5Hash(text);
  for (char& ch : key) {
    if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return key;
}

bool ChangeKeyMatches(std::string_view expected, std::string_view given) {
  if (expected.size() != given.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    auto fold = [](char ch) {
      return static_cast<unsigned char>(ch | ((ch >= 'A' && ch <= 'Z') ? 0x20 : 0));
    };
    diff |= static_cast<unsigned char>(fold(expected[i]) ^ fold(given[i]));
  }
  return diff == 0;
}

void SetPortalHosts(std::string participantPortal, std::string registrationPortal) {
  std::lock_guard lock(gConfigMux);
  gParticipantPortal = std::move(participantPortal);
  gRegistrationPortal = std::move(registrationPortal);
}

void ConfigurePortalHosts(std::string participantPortal, std::string registrationPortal) {
  std::lock_guard lock(gConfigMux);
  if (!participantPortal.empty()) gParticipantPortal = std::move(participantPortal);
  if (!registrationPortal.empty()) gRegistrationPortal = std::move(registrationPortal);
}

void SetOpenURLOwnPorts(std::vector<int> ports) {
  std::lock_guard lock(gConfigMux);
  gOwnPorts = std::move(ports);
}

void SetOpenURLAllowLoopbackForTesting(bool allow) { gAllowLoopback.store(allow); }

void SetOpenURLLimitsForTesting(std::chrono::milliseconds budget,
                                std::chrono::milliseconds requestTimeout) {
  gBudgetMs.store(budget.count());
  gRequestTimeoutMs.store(requestTimeout.count());
}

FunctionPtr NewFuncChangeLink(const Services& s) { return std::make_shared<FuncChangeLink>(s); }
FunctionPtr NewFuncOpenURL(const Services&) { return SharedFunction<FuncOpenURL>(); }

}  // namespace omnix::functions
