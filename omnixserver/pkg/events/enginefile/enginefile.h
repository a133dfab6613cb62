// The event server's open event file: the calculation engine of the event
// with its command hub, behind the EventFile interface the registry, the job
// dispatch and the route table read through.
//
// The program installs this opener before it serves clients:
//
//   events::SetOpener(enginefile::Open);
//
// From then on every event the registry opens is built as a whole engine
// (NewOmnixFile) with one command hub over it (NewCommands), and the route
// handlers reach both through EventFile::GetEngine and EventFile::Hub.
// Closing stops the hub's links first, then closes the engine.
#pragma once

#include <memory>
#include <string>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/eventfile/eventfile.h"

namespace omnix::events::enginefile {

// Opens the event file as an engine with its command hub.
errors::Result<std::unique_ptr<EventFile>> Open(const std::string& path, FatalCallback fatal);

}  // namespace omnix::events::enginefile
