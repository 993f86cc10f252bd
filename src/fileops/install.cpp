// Hooks the file operations into the layers below them.
#include "fileops/install.h"

#include "core/viewerlink.h"
#include "fileops/driveprompt.h"
#include "fileops/filemenu.h"

namespace kob::fileops {

void installFileOperations() {
    installDrivePrompt();
    core::setFileMenu(fileMenu);
    core::setDropHandler(dropEntries);
}

}  // namespace kob::fileops
