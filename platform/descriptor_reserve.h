// The descriptors the process keeps for its own channels (the log, the
// named events, the monitor server, the simulated board's control socket)
// when scripts open sockets, files, folders, programs and databases
// without end.
//
// A script's open is refused while fewer than kDescriptorReserve
// descriptors remain. The check costs one getrlimit beside the open: the
// OS hands out the lowest free number, so a new descriptor numbered at or
// above (soft limit - kDescriptorReserve) means that no more than the
// reserve is left. A refused open closes what it got, fails with errno
// EMFILE (as an open fails when the table is full) and writes one line to
// the log: "Out of descriptors: a script's <what> is refused (fewer than
// 64 of <limit> are free)".
//
// The process also holds one spare descriptor (on /dev/null, taken when
// the program starts): when the table is full all the same (the program's
// own opens are not refused), AcceptOrShed gives the spare up for one accept,
// so a waiting connection is taken and closed instead of staying queued
// for good (its peer sees the close, a poll on the listener no longer
// reports it), and takes the spare back.
//
// Thread-safe. The spare is process-wide, under a lock of its own.
#ifndef VTTEL_PLATFORM_DESCRIPTOR_RESERVE_H_
#define VTTEL_PLATFORM_DESCRIPTOR_RESERVE_H_

#include <sys/socket.h>

#include <cstdio>
#include <functional>

namespace platform {

// Scripts' opens are refused while fewer than this many descriptors remain.
inline constexpr int kDescriptorReserve = 64;

// What a script opened, as the refusal's log line names it.
enum class ScriptOpen { kSocket, kFile, kFolder, kProgram, kDatabase };

// True when fd, a descriptor just opened, lies in the reserve: the soft
// limit of RLIMIT_NOFILE less kDescriptorReserve, or above.
bool InDescriptorReserve(int fd);

// When fd (just opened for a script) lies in the reserve: writes the
// refusal's log line and returns true; the caller closes what it opened
// and fails with errno EMFILE. False for fd < 0.
bool RefusedForScript(int fd, ScriptOpen what);

// Keeps fd for a script, or closes it and returns -1 (errno EMFILE) when
// RefusedForScript refuses it. fd < 0 is returned as it is.
int KeepForScript(int fd, ScriptOpen what);
FILE* KeepForScript(FILE* file, ScriptOpen what);

// For a script's open that holds no descriptor of its own to look at
// (a program started): whether the reserve is still free; false (with the
// log line, errno EMFILE) when it is not.
bool ScriptMayOpen(ScriptOpen what);

// Opens the spare descriptor when it is not held (it is taken at start;
// listeners call this when they are made, in case it was lost since);
// AcceptOrShed takes it back after each use.
void HoldSpareDescriptor();

// AcceptOrShed's result for a connection taken on the spare's number and
// closed.
inline constexpr int kConnectionShed = -2;

// accept4(listening, peer, length, flags), repeated when interrupted: the
// new descriptor, or -1 (errno set: EAGAIN when nothing waits). When the
// process has no descriptor left (EMFILE, ENFILE) and holds the spare, the
// spare is closed for one accept, the connection accepted on its number is
// handed to shed (when not null; it must not keep the descriptor), closed,
// the spare opened again, and kConnectionShed returned with errno EMFILE.
int AcceptOrShed(int listening, sockaddr* peer, socklen_t* length, int flags,
                 const std::function<void(int)>& shed);

}  // namespace platform

#endif  // VTTEL_PLATFORM_DESCRIPTOR_RESERVE_H_
