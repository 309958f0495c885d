// The peak memory of one job: how far it raises the resident high-water mark, measured in a forked child so
// that the mark is the job's own and what it leaves behind is gone with the child.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Lumora::Bench {

// A field of /proc/self/status in kB, or -1.
inline long StatusFieldKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    return -1;
}

// Bytes the job raised the peak resident size by, or -1 when that cannot be measured here (no
// /proc/self/clear_refs to reset the mark with).
inline int64_t PeakGrowthBytes(const std::function<void()>& job) {
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (child == 0) {
        close(channel[0]);
        int64_t growth = -1;
        malloc_trim(0);
        std::ofstream clearRefs("/proc/self/clear_refs");
        clearRefs << "5";
        clearRefs.close();
        const long before = clearRefs ? StatusFieldKb("VmHWM") : -1;
        if (before >= 0) {
            job();
            growth = int64_t(StatusFieldKb("VmHWM") - before) * 1024;
        }
        [[maybe_unused]] const ssize_t written = write(channel[1], &growth, sizeof growth);
        _exit(0);
    }
    close(channel[1]);
    int64_t growth = -1;
    if (read(channel[0], &growth, sizeof growth) != ssize_t(sizeof growth))
        growth = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return growth;
}

// Bytes the job raised the peak resident size by, measured in this process: for jobs that need threads or a
// window, which a forked child lacks. What the process held before counts as the start; -1 when the mark
// cannot be reset here.
inline int64_t PeakGrowthHereBytes(const std::function<void()>& job) {
    malloc_trim(0);
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.close();
    if (!clearRefs)
        return -1;
    const long before = StatusFieldKb("VmHWM");
    if (before < 0)
        return -1;
    job();
    return int64_t(StatusFieldKb("VmHWM") - before) * 1024;
}

} // namespace Lumora::Bench
