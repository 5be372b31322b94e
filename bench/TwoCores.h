#pragma once

#include <sched.h>

#include <cstdio>

// Pins the process to the first two processors it may run on, before it
// starts a server or a peer: they inherit the mask, so the client, the
// server and the peers share the two cores, as on a small machine. Prints
// which; false when it could not.
inline bool PinToTwoCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return false;
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    int picked[2] = {-1, -1};
    int count = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && count < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            picked[count++] = cpu;
        }
    }
    if (count == 0 || sched_setaffinity(0, sizeof two, &two) != 0) {
        return false;
    }
    std::printf("pinned to cores %d,%d with the server and the peers\n", picked[0], picked[1]);
    return true;
}
