// The codes the program ends with, named once for every floor above the host.
#pragma once

namespace pelk {

enum ExitCode : int {
  kExitDone = 0,        // every step has run (or help, version)
  kExitFailed = 1,      // stopped early: DISK FULL!!!, end of input, ...
  kExitUsage = 2,       // a command line the program does not take
  kExitIncomplete = 3,  // every step ran, but something was not read or
                        // written whole
};

}  // namespace pelk
