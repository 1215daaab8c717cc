// What the process sets up for itself before anything of the program runs:
// no core file of a memory that holds the note, and the quit signals turned
// into the platform's quit inside the event loop.
#pragma once

#include <functional>

class QObject;

// The note and the password are in the process's memory: no core file, and
// no other process of the user may read it. A system that will not turn
// either off is told on standard error; the run goes on.
void DisableCoreDumps();

// The end of the session (SIGTERM, SIGHUP) and Ctrl+C (SIGINT) run `quit`
// from the event loop, never inside the signal handler. The notifier
// belongs to `owner`.
void DeliverQuitSignals(QObject* owner, std::function<void()> quit);
