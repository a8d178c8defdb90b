// Placeholder until the batch runner lands.
#include "command_error.h"
#include "commands.h"
namespace tarnwick {
int RunBatch(const CommandLine&, const std::vector<std::string>&) { throw Failure("batch: not built yet"); }
}  // namespace tarnwick
