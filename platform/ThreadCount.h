#pragma once

// The threads of process pid that have not begun to exit; -1 when the
// process cannot be read. A thread that has been joined has begun to exit,
// even while the system still lists it.
int LiveThreadsOf(int pid);
