// Permission tests as ordinary users. Only the superuser can take on other user ids, so a test that needs
// a second user runs each case in a child process that gives up root for made-up ids (the kernel needs no
// account for them); elsewhere such a test skips. CI runs the tests as root, so there they all run.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace Lumora::Testing {

// A user who owns files the tester may not have, the tester, the tester's own group and a team group the
// tester belongs to.
inline constexpr uid_t OtherUserId = 64001;
inline constexpr uid_t TesterId = 64002;
inline constexpr gid_t TesterGroupId = 64002;
inline constexpr gid_t TeamGroupId = 64010;

// What a job run in a child process did.
struct TChildRun {
    // The job's result; -1 when the child did not exit by itself (it crashed or ran past its time).
    int ExitCode = -1;
    // What the job put into its message (the text of an exception that escaped it).
    QString Message;
};

// Whether jobs can run as other users: only as the superuser.
bool CanActAsOtherUsers();

// Runs job in a child process as uid with gid and the supplementary groups; the child is killed after
// timeoutSeconds. Needs CanActAsOtherUsers() unless uid is the own user.
TChildRun RunAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int(QString&)>& job,
                    int timeoutSeconds = 30);

// Runs job in a child process of the own user, killed after timeoutSeconds: for work that may block or run
// away. With a memory cap the child may map at most that many bytes more than it had at its start, so that
// a job reading without end fails at an allocation instead of taking the machine's memory (no cap under
// AddressSanitizer, which maps its shadow memory as it goes).
TChildRun RunInChild(const std::function<int(QString&)>& job, int timeoutSeconds = 30, int64_t memoryCapBytes = 0);

} // namespace Lumora::Testing
