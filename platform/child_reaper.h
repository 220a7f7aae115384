// The collector of children that their owners let go while they still run
// (a program started without a wait, or one left running after its wait):
// one thread of the process waits for them and reaps each as it ends, so
// no zombie is left.
//
// Room for a child is made before the child is started (Reserve), when a
// failure can still be reported: the thread is started with the first
// room, and handing a child over (HandOver) then never allocates, never
// starts a thread and never throws, so an owner's destructor can do it
// when the process has no thread or process left to make.
//
// Thread-safe. The thread lives until the process ends.
#ifndef VTTEL_PLATFORM_CHILD_REAPER_H_
#define VTTEL_PLATFORM_CHILD_REAPER_H_

#include <sys/types.h>

#include <cstddef>

namespace platform {

// Makes room for one child to be handed over, starting the collecting
// thread when it is not running; false (errno EAGAIN or ENOMEM) when the
// thread or the room cannot be made.
bool ReserveChildRoom();

// Gives back a room that ReserveChildRoom made, for a child that its owner
// reaped itself (or that was never started).
void ReleaseChildRoom() noexcept;

// Hands a running child over, into a room ReserveChildRoom made: it is
// reaped when it ends and pidfd (-1 for none) is closed then.
void HandOverChild(pid_t pid, int pidfd) noexcept;

// Children handed over and not reaped yet.
size_t ChildrenHandedOver();

}  // namespace platform

#endif  // VTTEL_PLATFORM_CHILD_REAPER_H_
