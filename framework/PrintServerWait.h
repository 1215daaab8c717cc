// Work with the print server, done on a thread of its own while the event
// loop runs: libcups waits on the server synchronously, and a wait on the
// GUI thread would stop quit signals and a lost display from being served.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

typedef struct _http_s http_t;

// Where the print server is, as libcups has it for the calling thread (it
// keeps the server, port and encryption per thread): read on the GUI thread,
// whose settings Qt's printing uses, for the work's thread.
struct PrintServerAddress {
    std::string host;
    int port = 0;
    int encryption = 0;  // http_encryption_t
    static PrintServerAddress OfThisThread();
    // A connection of the work's own; null where none could be made.
    http_t* Connect(int* cancel) const;
};

// What the work's thread shares with the GUI thread; the work's own inputs
// and results go in a struct derived from it.
struct PrintServerTask {
    virtual ~PrintServerTask() = default;
    // Set by the GUI thread once it no longer waits: the work ends soon.
    std::atomic<bool> abandoned{false};
    // Set as the work ends, its results written.
    std::atomic<bool> done{false};
    // libcups' connect reads a plain int between its waits: set with
    // `abandoned`.
    int cancel = 0;
};

// How often a wait of the work's thread on the server looks whether the
// work was given up: the interval for httpSetTimeout.
constexpr double kPrintServerLookSeconds = 0.25;

// Runs `work` on a thread of its own while the event loop runs, with the
// user's input to the program's windows held as a modal holds it and the
// pointer showing the program busy, until the work is done, `boundMs` has
// passed (0: no bound but the work's own) or the program quits. Then the task
// is given up unless done. The work's thread is never waited for: it may be
// held where nothing can cut it short (a look-up of the server's name), and
// shares nothing with this thread but the task. True when the work was done.
bool WaitForPrintServer(const std::shared_ptr<PrintServerTask>& task, std::function<void()> work, int boundMs);
