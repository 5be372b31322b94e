#pragma once

// The threads of this process other than the calling one that carry the
// calling thread's name and have not begun to exit. A thread inherits the
// name of the thread that starts it, so these are the program's own (outside
// libraries name the threads they keep); a thread that has been joined has
// begun to exit, even while the system still lists it.
int OtherLiveThreadsOfOurName();

// The threads of process pid that have not begun to exit; -1 when the
// process cannot be read.
int LiveThreadsOf(int pid);
