#pragma once

#include <QByteArray>
#include <QString>

namespace Vesk {

// The absolute path of fileName with "." and ".." resolved; symbolic links are kept.
QString ExpandFileName(const QString& fileName);

// Whether writing target would replace source: the same name without regard to letter case, or, for an
// existing target, the same file by another name (a symbolic or hard link to it), which a write would
// overwrite. False without a source.
bool IsSameFile(const QString& target, const QString& source);

// Replaces a file's content by bytes so that the file holds either its old or its whole new content, and so
// that the save respects what the file system protects:
// - A target the user may not write is not replaced (the folder's write permission alone would allow the
//   rename): the save fails with the system's reason.
// - The new content goes to ".quorvel-{GUID}.tmp" beside the target (created exclusively, mode 0600 and
//   locked while written), is flushed to disk, takes over the target's owner (where permitted) and group,
//   its mode, ACL and extended attributes, and is renamed over the target; the folder is flushed. A new
//   target gets newFileMode, else the usual mode of a new file.
// - A target with more than one hard link, or whose owner a new file cannot take (another user's file that
//   the user may write), is written in place, so that every name keeps seeing one file and the file keeps its
//   owner: first a complete copy of the old content is made and flushed beside it
//   (".NAME.quorvel-{GUID}.bak"), removed after success and kept, named in the error, when writing the target
//   failed. The target is locked (flock) from the copy to its last byte: a second such write waits for the
//   first, at most WriteAtomicLockWaitMs, and fails when the first takes longer.
// - A symbolic link stays a link: the file it points to is written.
// - After a successful write the stale temporary files of killed writes in the folder are removed.
// On failure the target keeps its old content (or, in place, the copy holds it), no temporary file
// remains, and EOSError reports the system's error.
void WriteFileAtomically(const QString& fileName, const QByteArray& bytes, int newFileMode = -1);

// Removes the temporary files of atomic writes in folder that no running write holds: those left by writes
// that were killed. Anything it cannot open or lock is left alone.
void RemoveStaleTemporaryFiles(const QString& folder);

// How long a write in place waits for another one of the same file to end.
inline constexpr int DefaultWriteAtomicLockWaitMs = 30000;
// Tests shorten it.
extern int WriteAtomicLockWaitMs;

// Tests stop a write with this hook once the new content (or the copy of the old) is complete, before the
// target is touched; null otherwise.
extern void (*WriteAtomicBeforeRenameHook)();

} // namespace Vesk
