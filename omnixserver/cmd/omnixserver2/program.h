// The event server program from its command line to its exit code.
#pragma once

namespace omnix::omnixserver2 {

// Exit codes: 0 after an orderly shutdown; 1 when the reference data cannot
// be loaded from the database, the diagnostic port cannot be opened, or the
// shutdown watchdog fires; 2 for a bad flag or environment value and when
// the job port cannot be opened.
int RunProgram(int argc, char** argv);

}  // namespace omnix::omnixserver2
