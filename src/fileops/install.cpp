// Hooks the file operations into the layers below them.
#include "fileops/install.h"

#include "fileops/driveprompt.h"

namespace kob::fileops {

void installFileOperations() { installDrivePrompt(); }

}  // namespace kob::fileops
