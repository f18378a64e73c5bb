// The signals that end the program by default wait while a file the program
// is making or writing into could be left behind half done.
#pragma once

#include <signal.h>

namespace AtomicFile {

// The signals whose default action ends the program and that a terminal or
// another process sends (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM,
// SIGUSR1, SIGUSR2): a program removes its temporary files at each.
void AddEndingSignals(sigset_t& set);

// Holds the ending signals back in this thread while it lives; they are
// delivered when it ends. For the time a file that no one else would remove
// exists, or a file is half written.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_;
    bool held_ = false;
};

}  // namespace AtomicFile
