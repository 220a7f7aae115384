// The process's signal dispositions, set once at start by a program's main
// before any thread is started.
#ifndef VTTEL_PLATFORM_PROCESS_SIGNALS_H_
#define VTTEL_PLATFORM_PROCESS_SIGNALS_H_

namespace platform {

// A write to a closed pipe or socket fails with EPIPE instead of ending
// the process.
void IgnoreBrokenPipe();

// handler runs on the end of the user's session or an interrupt (SIGINT,
// SIGTERM, SIGHUP). It runs in signal context: it may only touch atomics
// and async-signal-safe calls.
void OnSessionEndSignals(void (*handler)(int));

// As OnSessionEndSignals, but each of these signals runs handler only the
// first time it comes: a second one of the same kind ends the process at
// once, as if no handler had been set. A signal that is ignored when this
// is called (the program started under nohup, or as a background job of a
// shell without job control) stays ignored.
void OnFirstSessionEndSignals(void (*handler)(int));

// Ends the process by the signal sig with its default action (its parent
// sees it ended by that signal), without running exit handlers or
// destructors; the caller flushes what must be written first. Ends with
// status 128 + sig if the default action does not end the process.
[[noreturn]] void EndBySignal(int sig);

}  // namespace platform

#endif  // VTTEL_PLATFORM_PROCESS_SIGNALS_H_
