// The file operations' one entry point for start-up.
#pragma once

namespace kob::fileops {

// Makes the drive and directory prompt the file layer's, and the File menu the one viewers open.
void installFileOperations();

}  // namespace kob::fileops
