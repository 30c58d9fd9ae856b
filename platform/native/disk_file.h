// Internal to the native backends (headless and Linux): the disk files, on POSIX files.
#pragma once

namespace native {

// The backend's failure injection: true when this read (or seek) is to fail before it starts.
// The headless backend counts down its test settings; the Linux backend never fails one.
bool DiskReadFails();
bool DiskSeekFails();

}  // namespace native
