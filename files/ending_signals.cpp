// The ending signals held back while a file is half made.
#include "files/ending_signals.h"

#include <pthread.h>

#include <initializer_list>

namespace AtomicFile {

void AddEndingSignals(sigset_t& set) {
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2})
        sigaddset(&set, signal);
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    AddEndingSignals(set);
    held_ = ::pthread_sigmask(SIG_BLOCK, &set, &before_) == 0;
}

EndingSignalsHeld::~EndingSignalsHeld() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace AtomicFile
