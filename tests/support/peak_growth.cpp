/*
 * Measures a job's memory peak by forking: the child runs the job, compares its peak resident size
 * before and after, and sends one fixed-size report through a pipe, which the parent reads before
 * it reaps the child. The fork keeps the job's allocations and the changed allocator settings out
 * of the test process. Where this cannot work, the functions of the other branch only report
 * failure and the reason.
 */
#include "tests/support/peak_growth.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#if defined(__linux__)
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace Lumora::Testing {

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)

namespace {

// The longest wait for a report, in seconds; a job still running then is killed and counts as
// failed.
constexpr int ChildSeconds = 120;

// This high-water mark does not fall when memory is freed, so a job that stays below an earlier
// peak shows no growth. Linux gives it in KiB: 2048 becomes 2097152 bytes.
int64_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_maxrss) * 1024;
}

// What a child tells its parent.
struct TChildReport {
    bool Measured = false;
    int64_t GrowthBytes = 0;
    char Error[256] = {};
};

} // namespace

bool TryMeasurePeakGrowth(const std::function<void()>& job, int64_t& growth, std::string& error) {
    // Callers find 0 here after any failure; the measured value is stored only at the very end.
    growth = 0;
    int channel[2];
    if (pipe(channel) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (child == 0) {
        close(channel[0]);
        TChildReport report;
        // Every allocated byte is written, so that it shows in the resident size; and every allocation from a
        // megabyte up is mapped afresh instead of reusing heap room that earlier work left resident.
        if (mallopt(M_PERTURB, 0xA5) == 1 && mallopt(M_MMAP_THRESHOLD, 1024 * 1024) == 1) {
            const int64_t before = PeakResidentBytes();
            try {
                job();
                report.GrowthBytes = PeakResidentBytes() - before;
                report.Measured = true;
            } catch (const std::exception& exception) {
                std::snprintf(report.Error, sizeof report.Error, "the stage threw: %s", exception.what());
            } catch (...) {
                std::snprintf(report.Error, sizeof report.Error, "the stage threw");
            }
        } else {
            std::snprintf(report.Error, sizeof report.Error, "mallopt refused M_PERTURB or M_MMAP_THRESHOLD");
        }
        const ssize_t written = write(channel[1], &report, sizeof report);
        // No destructors, no atexit handlers: they belong to the parent.
        _exit(written == ssize_t(sizeof report) ? 0 : 1);
    }
    // With the parent's own write end closed, a child that dies early makes read return 0, which
    // ends the loop below instead of leaving it to the timeout.
    close(channel[1]);
    TChildReport report;
    size_t received = 0;
    pollfd readable{channel[0], POLLIN, 0};
    while (received < sizeof report && poll(&readable, 1, ChildSeconds * 1000) > 0) {
        const ssize_t n = read(channel[0], reinterpret_cast<char*>(&report) + received, sizeof report - received);
        if (n <= 0)
            break;
        received += size_t(n);
    }
    close(channel[0]);
    // After a timeout the child may still be running, and waitpid would block until the job ended
    // by itself.
    if (received < sizeof report)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (received < sizeof report) {
        error = "the child process ended without a report";
        return false;
    }
    if (!report.Measured) {
        error = report.Error;
        return false;
    }
    growth = report.GrowthBytes;
    return true;
}

const char* PeakGrowthUnmeasurableReason() {
    return nullptr;
}

#else

bool TryMeasurePeakGrowth(const std::function<void()>&, int64_t&, std::string& error) {
    error = "not measurable here";
    return false;
}

const char* PeakGrowthUnmeasurableReason() {
#if defined(__SANITIZE_ADDRESS__)
    return "AddressSanitizer keeps its own allocator, so the resident size does not show what is allocated";
#else
    return "measuring a child process's peak resident size needs Linux";
#endif
}

#endif

} // namespace Lumora::Testing
