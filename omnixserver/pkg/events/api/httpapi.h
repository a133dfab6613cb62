// The event API of one open event: the table of its routes and the dispatch
// of a category-21 job to one route handler.
//
// A job names its route in its first parameter ("data/count?filter=..."),
// the query's encoding in its second ("2": Windows-1252 values). The route
// is looked up lower-cased and unchanged otherwise; its handler reads the
// query through helpers::HTTPParams and answers the job.
//
// Every route the API knows is a row of one table (route, handler, whether
// it changes data), like a command table: a route whose command this server
// does not carry yet has no handler and answers -404 "command unknown",
// exactly as an unknown route does. The table is built once per open event
// file and never changes afterwards, so lookups take no lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace omnix::job {
struct OmnixJob;
struct JobResult;
}  // namespace omnix::job
namespace omnix::helpers {
class HTTPParams;
}

namespace omnix::events {
class EventFile;
}
namespace omnix::engine {
class Engine;
}
namespace omnix::command {
class Commands;
}

namespace omnix::api {

// What the handlers of one open event work on.
// The engine and the hub belong to the file and live as long as it does;
// both are null for a file opened without them (then only routes that read
// the tables answer).
struct Commands {
  std::shared_ptr<events::EventFile> file;  // the open event file
  engine::Engine* engine = nullptr;         // its calculation engine
  command::Commands* hub = nullptr;         // its command hub: writes go through hub->Sync()
};

// A route handler: the parsed query (null when the route had none), the job.
using HandlerFunc = std::unique_ptr<job::JobResult> (*)(Commands& cmd,
                                                        const helpers::HTTPParams* params,
                                                        const job::OmnixJob& j);

// One row of the route table.
struct Route {
  std::string_view name;  // area and verb, lower case, joined by "/"
  HandlerFunc handler;    // null while the command is not carried by this server
  bool writes;            // whether the route changes event data
};

// Every route of the event API, area by area in table order.
const std::vector<Route>& AllRoutes();

class HTTPAPI {
 public:
  explicit HTTPAPI(Commands cmd);

  // Answers one category-21 job. Called under the event's shared lock.
  std::unique_ptr<job::JobResult> ProcessJob(const job::OmnixJob& j);

  // The route for a request URI's path (lower-cased), or null.
  const Route* Find(std::string_view path) const;

 private:
  Commands cmd_;                                            // the event's services
  std::unordered_map<std::string, const Route*> handlers_;  // route -> row
};

// The path of a request URI: the text before its first "?".
std::string_view RequestPath(std::string_view uri);

// Whether the route a request URI names changes event data (false for a
// route the table does not know).
bool RouteWrites(std::string_view uri);

}  // namespace omnix::api
