// The event server's working directory: the folder in which it finds the
// files and programs of its installation (resources, age-grading tables, the
// converter of old event files).
//
// The start-up sets it once, before anything reads it:
//
//   config::InitWorkingDir(flags.workingDir);   // the flag, else the executable's folder
//   ... config::WorkingDir() from any task ...
//
// An installed server thus finds its files beside its executable whatever
// the current directory of the process is.
#pragma once

#include <string>
#include <string_view>

namespace omnix::config {

// The folder of the running program's executable, resolved as it was when
// the process started (symbolic links, "." and ".." resolved). Logs
// "workdir: <folder>" at information level. Empty when the executable's path
// could not be determined; that is logged and returned like any folder.
std::string getOsWorkingDir();

// Sets the working directory: flag unchanged when it is not empty, else
// getOsWorkingDir(). Called once by the start-up, before any reader.
void InitWorkingDir(std::string_view flag);

// The working directory set by InitWorkingDir; empty before.
const std::string& WorkingDir();

}  // namespace omnix::config
