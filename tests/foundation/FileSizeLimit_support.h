#pragma once

#include <functional>

// A disk that fills up part way through a write, made real without a special
// file system: the step runs in a forked child whose files cannot grow past
// limit bytes. With kill the child dies at the limit as a crash in the middle
// of a write would; without, the write past the limit fails (EFBIG) as on a
// full disk. The child's exit code is the step's result (0 to 255); -1 when
// it did not exit on its own, -2 when it died of the limit.
int RunWithFileSizeLimit(long limit, bool kill, const std::function<int()>& step);
