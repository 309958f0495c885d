/*
 * Runs a test's job in a forked child, if asked under another user's identity or a memory cap, and
 * brings back its exit code and message. The code travels as the process exit status, the message
 * as UTF-8 through a pipe. Both public runners end in RunChild; they differ only in whether the
 * identity changes and whether memory can be capped.
 */
#include "tests/support/other_users.h"

#include <QByteArray>
#include <cstdio>
#include <exception>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Lumora::Testing {

namespace {

// Exit codes the child reports when the job never ran or threw; a job that returns 125 or 126
// itself cannot be told apart from these.
constexpr int IdentityRefused = 125;
constexpr int JobThrew = 126;

// Caps the address space of the calling process at its present size plus growth bytes.
void CapAddressSpace(int64_t growth) {
#if !defined(__SANITIZE_ADDRESS__)
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // For example, 1000 pages of 4096 bytes and a growth of 1000000 give a cap of 5096000 bytes.
    // The hard limit is set too, so an ordinary user's job cannot raise it again.
    const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(growth);
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
#else
    (void)growth;
#endif
}

TChildRun RunChild(bool changeUser, uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                   const std::function<int(QString&)>& job, int timeoutSeconds, int64_t memoryCapBytes = 0) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::alarm(unsigned(timeoutSeconds));
        if (memoryCapBytes > 0)
            CapAddressSpace(memoryCapBytes);
        QString message;
        int code = IdentityRefused;
        // The order matters: setuid comes last because giving up root also takes away the right to
        // set groups. If a step fails, the job does not run and the code stays IdentityRefused.
        if (!changeUser ||
            (::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0)) {
            try {
                code = job(message);
            } catch (const std::exception& error) {
                message = QString::fromUtf8(error.what());
                code = JobThrew;
            }
        }
        const QByteArray bytes = message.toUtf8();
        // A pipe may accept only part of a long message, so writing goes on from where the last
        // call stopped.
        for (qsizetype written = 0; written < bytes.size();) {
            const ssize_t n = ::write(pipeFds[1], bytes.constData() + written, size_t(bytes.size() - written));
            if (n <= 0)
                break;
            written += n;
        }
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    TChildRun run;
    if (child < 0) {
        ::close(pipeFds[0]);
        return run;
    }
    QByteArray bytes;
    char buffer[4096];
    // Reading to the end comes before waitpid: a child blocked on a full pipe would otherwise
    // never exit.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, such as the alarm's, gives -1. Only the low eight bits of a job's
    // result survive the exit status.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Message = QString::fromUtf8(bytes);
    return run;
}

} // namespace

bool CanActAsOtherUsers() {
    return ::geteuid() == 0;
}

TChildRun RunAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int(QString&)>& job,
                    int timeoutSeconds) {
    // For the own user nothing is changed, so gid and groups are not used.
    const bool changeUser = uid != ::geteuid();
    if (changeUser && !CanActAsOtherUsers())
        return TChildRun{IdentityRefused, QStringLiteral("only the superuser can act as another user")};
    return RunChild(changeUser, uid, gid, groups, job, timeoutSeconds);
}

TChildRun RunInChild(const std::function<int(QString&)>& job, int timeoutSeconds, int64_t memoryCapBytes) {
    return RunChild(false, 0, 0, {}, job, timeoutSeconds, memoryCapBytes);
}

} // namespace Lumora::Testing
