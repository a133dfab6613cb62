// Hooks for tests of code that uses resource folders. Never used by the programs.
#pragma once

#include <string>

namespace omnix::resources::testhook {

// Sets the two folders apart, as Init never does, to exercise the fallback
// from the dynamic to the source folder.
void SetDirs(std::string sourceDir, std::string dynamicDir);

}  // namespace omnix::resources::testhook
