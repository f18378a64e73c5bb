/* Another user's swap of names in a shared folder, as fast as the system
 * allows: usage: exchange_loop NAME_A NAME_B [NAME_A NAME_B]... Each pair (a
 * folder of his own and a link to another user's folder, say) is exchanged
 * at once by one rename (RENAME_EXCHANGE), pair after pair, again and again,
 * so that a program that looks a path through NAME_A up more than once may
 * meet another folder each time. "ready" is written to standard output once
 * every pair has been exchanged, or why a pair could not be, with exit code
 * 1; SIGTERM ends the loop, and the count of exchanges made is written
 * before the exit. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

static volatile sig_atomic_t ended;

static void end_loop(int signal_number) {
    (void)signal_number;
    ended = 1;
}

/* The system call itself, which C libraries older than the flag lack. */
static int exchange(const char* a, const char* b) {
    return (int)syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
}

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        fprintf(stderr, "usage: exchange_loop NAME_A NAME_B [NAME_A NAME_B]...\n");
        return 2;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = end_loop;
    sigaction(SIGTERM, &action, NULL);
    for (int i = 1; i < argc; i += 2)
        if (exchange(argv[i], argv[i + 1]) != 0) {
            printf("cannot exchange %s and %s: %s\n", argv[i], argv[i + 1], strerror(errno));
            return 1;
        }
    printf("ready\n");
    fflush(stdout);
    unsigned long long made = (unsigned long long)(argc - 1) / 2;
    while (!ended)
        for (int i = 1; i < argc && !ended; i += 2)
            if (exchange(argv[i], argv[i + 1]) == 0) ++made;
    printf("%llu\n", made);
    return 0;
}
