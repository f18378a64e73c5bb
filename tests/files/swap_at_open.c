/* Put before the C library with LD_PRELOAD: swaps a file's name for another
 * file, or for a link, just as the program opens that name to write into it,
 * as another program could between the program's look at the name and its
 * open. OSTRA_SWAP_NAME is the name; at its first open for writing, the file
 * there is first renamed to OSTRA_SWAP_ASIDE (when given), then
 * OSTRA_SWAP_FILE (a file or a link made ready) is renamed over the name, or
 * a link that says OSTRA_SWAP_LINK is put there; then the real open is made.
 * An open relative to a folder's descriptor opens the name where the
 * folder's path, as the system names it, and the relative path make it.
 * Without OSTRA_SWAP_NAME, every open is only the real one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int swapped;

/* Whether path, opened relative to dirfd, is name. */
static int names(int dirfd, const char* path, const char* name) {
    if (dirfd == AT_FDCWD || path[0] == '/') return strcmp(path, name) == 0;
    const int error = errno;
    char link[64], folder[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    const ssize_t n = readlink(link, folder, sizeof folder - 1);
    errno = error;
    if (n <= 0) return 0;
    folder[n] = '\0';
    const size_t length = (size_t)n;
    return strncmp(name, folder, length) == 0 && name[length] == '/' && strcmp(name + length + 1, path) == 0;
}

static void swap_if_named(int dirfd, const char* path, int flags) {
    const char* name = getenv("OSTRA_SWAP_NAME");
    if (swapped || name == NULL || (flags & O_ACCMODE) == O_RDONLY) return;
    if (!names(dirfd, path, name)) return;
    swapped = 1;
    const int error = errno;
    const char* aside = getenv("OSTRA_SWAP_ASIDE");
    const char* file = getenv("OSTRA_SWAP_FILE");
    const char* link = getenv("OSTRA_SWAP_LINK");
    if (aside != NULL && rename(name, aside) != 0)
        fprintf(stderr, "swap_at_open: cannot move %s aside\n", name);
    else if (file != NULL && rename(file, name) != 0)
        fprintf(stderr, "swap_at_open: cannot rename %s over %s\n", file, name);
    else if (link != NULL && symlink(link, name) != 0)
        fprintf(stderr, "swap_at_open: cannot put a link at %s\n", name);
    errno = error;
}

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);

/* The mode argument is there only for a call that may make a file. */
#define MODE_OF(flags, last)                                          \
    mode_t mode = 0;                                                  \
    if (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE) { \
        va_list args;                                                 \
        va_start(args, last);                                         \
        mode = (mode_t)va_arg(args, unsigned);                        \
        va_end(args);                                                 \
    }

static int open_real(const char* symbol, const char* path, int flags, mode_t mode) {
    swap_if_named(AT_FDCWD, path, flags);
    const open_fn next = (open_fn)dlsym(RTLD_NEXT, symbol);
    if (next == NULL) {
        errno = ENOSYS;
        return -1;
    }
    return next(path, flags, mode);
}

static int openat_real(const char* symbol, int dirfd, const char* path, int flags, mode_t mode) {
    swap_if_named(dirfd, path, flags);
    const openat_fn next = (openat_fn)dlsym(RTLD_NEXT, symbol);
    if (next == NULL) {
        errno = ENOSYS;
        return -1;
    }
    return next(dirfd, path, flags, mode);
}

int open(const char* path, int flags, ...) {
    MODE_OF(flags, flags)
    return open_real("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    MODE_OF(flags, flags)
    return open_real("open64", path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    MODE_OF(flags, flags)
    return openat_real("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    MODE_OF(flags, flags)
    return openat_real("openat64", dirfd, path, flags, mode);
}
