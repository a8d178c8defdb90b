#include "command_error.h"
#include "commands.h"
namespace tarnwick {
int RunInfo(const CommandLine&) { throw Failure("info: not built yet"); }
}  // namespace tarnwick
