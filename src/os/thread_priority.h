// Work that must not slow the window down: the calling thread asks the system for less of the
// processor and of the disk than the threads of the window and of PHP get.
#pragma once

namespace kelm::os {

// Windows: the thread's background mode (lower processor, disk and memory priority). POSIX: the
// thread's lowest scheduling priority (a nice of 19; Linux keeps it per thread). Stays for the
// rest of the thread's life; a system that refuses changes nothing.
void lowerThreadPriority();

}  // namespace kelm::os
