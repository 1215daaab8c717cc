// One short question to the print server before anything of Qt's asks it:
// Qt's printer and print dialog ask the server on the GUI thread and wait on
// it, a minute a request and request after request, with the event loop
// stopped all that time.
#pragma once

enum class PrintServerAnswer {
    // It answered, or there is none to ask (nothing listens where it would
    // be): Qt's printing will not wait on it.
    Answered,
    // It stayed silent for kPrintServerSilenceSeconds.
    Silent,
    // The program quit while it was asked.
    Quit,
};

// Asks the print server that Qt's printing would ask (the server and port
// libcups has for this thread) one short request, on a thread of its own
// with its own connection. Meanwhile the event loop runs, so that a quit
// signal or a lost display is served; input to the program's windows is
// dropped, as a modal drops it, and the pointer shows that the program is
// busy. Nothing here waits for the question's thread: given up, it ends on
// its own.
PrintServerAnswer AskPrintServer();
