/* Put before the C library with LD_PRELOAD: swaps names under a program just
 * as it writes, as another program could between two of its steps.
 *
 * At the open: swaps a file's name for another file, or for a link, just as
 * the program opens that name to write into it, as another program could
 * between the program's look at the name and its open. OSTRA_SWAP_NAME is
 * the name; at its first open for writing, the file there is first renamed
 * to OSTRA_SWAP_ASIDE (when given), then OSTRA_SWAP_FILE (a file or a link
 * made ready) is renamed over the name, or a link that says OSTRA_SWAP_LINK
 * is put there; then the real open is made. An open relative to a folder's
 * descriptor is of that name when it opens the name's last part in the
 * folder the name lies in.
 *
 * After a link is read: exchanges two names (folders, links, files) with
 * one rename of RENAME_EXCHANGE at a chosen step of the program's way from a
 * link it has read to the file it writes, as another user could exchange a
 * folder of his for a link. OSTRA_SWAP_AFTER_LINK names the link: from the
 * program's first read of what it says (readlink, readlinkat, by any name
 * that leads to that link itself), its steps are counted, those of a second
 * look at the link among them. OSTRA_SWAP_EXCHANGE is "A:B", the two names
 * exchanged; OSTRA_SWAP_AT is N (from 1, 1 when not given): the exchange is
 * made just before the Nth step is passed on. The steps counted are the
 * calls that find a file by its name or give a file away: the opens (open,
 * openat, their 64 and _2 forms, and mkstemp, mkostemp, mkstemps,
 * mkostemps, which open the temporary file they name), the looks (stat,
 * lstat, fstatat, which the system knows as newfstatat, their 64 forms, and
 * statx), the renames (rename, renameat, renameat2) and the changes of
 * owner (chown, fchown, fchownat, lchown). One exchange is made per link
 * named: a new value of OSTRA_SWAP_AFTER_LINK counts anew. A line
 * "swapped at step N: CALL NAME" (or "cannot exchange A and B: WHY") is
 * added to the file OSTRA_SWAP_REPORT, or written on standard error without
 * it, so that a test can tell where the exchange was made, or that the
 * program made fewer steps than N and none was. A step made in a folder the
 * program holds open says so: "CALL NAME in descriptor D (FOLDER)" for a
 * name taken relative to the descriptor D of the folder FOLDER (its name
 * before the exchange), "CALL of descriptor F" for a call on a file already
 * open.
 *
 * From a name: the same exchange at a chosen step of the program's way from
 * the first call that names a chosen part of a path, with no link read
 * before it, as another user could exchange a plain folder of his, named on
 * the way to the file written, for a link. OSTRA_SWAP_FROM_NAME is that
 * part, a full path; a call names it when it gives that path itself, or the
 * part's last component relative to a descriptor of the folder the part lies
 * in (as a walk opens one part after another). That call is step 1, and the
 * steps are counted, the exchange made and reported as after a link, with
 * OSTRA_SWAP_EXCHANGE, OSTRA_SWAP_AT and OSTRA_SWAP_REPORT; a new value of
 * OSTRA_SWAP_FROM_NAME counts anew. One of OSTRA_SWAP_AFTER_LINK and
 * OSTRA_SWAP_FROM_NAME is set at a time.
 *
 * Before a new file is made: plants a regular file at the very name a
 * program is about to make a new file at, as another program could between
 * the program's choice of a name and its open. OSTRA_PLANT_IN is a folder and
 * OSTRA_PLANT_PREFIX the start of a name in it: at the program's first open
 * with O_CREAT of such a name (relative to a descriptor of that folder, or
 * the full name), a file holding OSTRA_PLANT_TEXT ("planted\n" without it) is
 * made there first, and "planted NAME" is added to the report (as above,
 * OSTRA_SWAP_REPORT or standard error); then the real open is made. One file
 * is planted per folder and prefix named: a new value plants anew.
 *
 * Before chosen calls on one name: exchanges two names (RENAME_EXCHANGE)
 * just before a chosen run of the program's calls that name a file.
 * OSTRA_EXCHANGE_NAME is that file, FOLDER/NAME; OSTRA_EXCHANGE_PAIR is
 * "A:B", the two names exchanged; OSTRA_EXCHANGE_BEFORE is a list of kinds
 * of call, "open" or "look", separated by commas. The exchange is made just
 * before the program's first call of the list's first kind on the name, then
 * again before its next call of the second kind after that, and so on to the
 * list's end. A call on the name takes NAME relative to a descriptor of
 * FOLDER, or the full name; the opens are open and openat in all their
 * forms, the looks stat, lstat, fstatat and statx in theirs. Each exchange adds
 * "exchanged before CALL NAME" to the report; a new value of any of the three
 * starts the list anew. Without OSTRA_PLANT_IN and OSTRA_EXCHANGE_NAME,
 * neither is made.
 *
 * Without OSTRA_SWAP_NAME, OSTRA_SWAP_AFTER_LINK and OSTRA_SWAP_FROM_NAME,
 * every call is only the real one. The exchange, and the looks and the
 * report that go with it, are made as system calls, so that they are neither
 * counted as steps nor seen by a sanitizer's stand-ins, which may come
 * between this library and the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

static int swapped;

static void swap_if_named(int dirfd, const char* path, int flags) {
    const char* name = getenv("OSTRA_SWAP_NAME");
    if (swapped || name == NULL || (flags & O_ACCMODE) == O_RDONLY) return;
    if (dirfd != AT_FDCWD && path[0] != '/') {
        /* A name in a folder the program opened: the name's last part, in
         * the folder the name lies in. */
        const char* slash = strrchr(name, '/');
        if (slash == NULL || strcmp(path, slash + 1) != 0) return;
        char folder[4096];
        snprintf(folder, sizeof folder, "%.*s", (int)(slash - name), name);
        struct stat in, at;
        /* Looked at by system calls, which no stand-in here counts. */
        if (syscall(SYS_newfstatat, dirfd, "", &at, AT_EMPTY_PATH) != 0 ||
            syscall(SYS_newfstatat, AT_FDCWD, folder[0] != '\0' ? folder : "/", &in, 0) != 0 ||
            at.st_dev != in.st_dev || at.st_ino != in.st_ino)
            return;
    } else if (strcmp(path, name) != 0) {
        return;
    }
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

/* The exchange after a link is read: the link it waits for (by the value of
 * OSTRA_SWAP_AFTER_LINK it was armed for), whether the link was read, the
 * steps counted since, and whether the exchange was made. */
static char armedFor[PATH_MAX];
static int linkRead;
static long steps;
static int exchanged;

/* The value of OSTRA_SWAP_AFTER_LINK, with the count started over when it
 * names another link than before; NULL without it. */
static const char* after_link(void) {
    const char* link = getenv("OSTRA_SWAP_AFTER_LINK");
    if (link == NULL || link[0] == '\0' || strlen(link) >= sizeof armedFor) return NULL;
    if (strcmp(link, armedFor) != 0) {
        strcpy(armedFor, link);
        linkRead = 0;
        steps = 0;
        exchanged = 0;
    }
    return link;
}

static void say(const char* text) {
    const char* to = getenv("OSTRA_SWAP_REPORT");
    int fd = 2;
    if (to != NULL) fd = (int)syscall(SYS_openat, AT_FDCWD, to, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) fd = 2;
    for (size_t done = 0, left = strlen(text); left > 0;) {
        const long n = syscall(SYS_write, fd, text + done, left);
        if (n <= 0) break;
        done += (size_t)n;
        left -= (size_t)n;
    }
    if (fd != 2) syscall(SYS_close, fd);
}

/* Whether the name path, taken from dirfd, is the link itself (not what it
 * leads to): an empty path is the file dirfd is open on. */
static int is_the_link(int dirfd, const char* path, const char* link) {
    struct stat read, named;
    const int flags = AT_SYMLINK_NOFOLLOW | (path[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (syscall(SYS_newfstatat, dirfd, path, &read, flags) != 0) return 0;
    if (syscall(SYS_newfstatat, AT_FDCWD, link, &named, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return S_ISLNK(named.st_mode) && read.st_dev == named.st_dev && read.st_ino == named.st_ino;
}

static void note_link_read(int dirfd, const char* path) {
    const int error = errno;
    const char* link = after_link();
    if (link != NULL && !linkRead && path != NULL && is_the_link(dirfd, path, link)) linkRead = 1;
    errno = error;
}

/* The exchange from a name: the part it waits for (by the value of
 * OSTRA_SWAP_FROM_NAME it was armed for), and whether a call has named it.
 * The steps and the exchange are counted in `steps` and `exchanged`. */
static char armedFrom[PATH_MAX];
static int nameMet;

/* Whether the call's name, taken from dirfd, is the part `part`: the path
 * itself, or its last component in the folder it lies in. */
static int names_part(int dirfd, const char* path, const char* part) {
    if (dirfd == AT_FDCWD || path[0] == '/') return strcmp(path, part) == 0;
    const char* slash = strrchr(part, '/');
    if (slash == NULL || strcmp(path, slash + 1) != 0) return 0;
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%.*s", (int)(slash - part), part);
    struct stat in, at;
    return syscall(SYS_newfstatat, dirfd, "", &at, AT_EMPTY_PATH) == 0 &&
           syscall(SYS_newfstatat, AT_FDCWD, folder[0] != '\0' ? folder : "/", &in, 0) == 0 &&
           at.st_dev == in.st_dev && at.st_ino == in.st_ino;
}

/* Whether the count from a name runs, this call included: the call that
 * first names the part starts it. The count starts over when
 * OSTRA_SWAP_FROM_NAME names another part than before. */
static int from_name(int dirfd, const char* path) {
    const char* part = getenv("OSTRA_SWAP_FROM_NAME");
    if (part == NULL || part[0] == '\0' || strlen(part) >= sizeof armedFrom) return 0;
    if (strcmp(part, armedFrom) != 0) {
        strcpy(armedFrom, part);
        nameMet = 0;
        steps = 0;
        exchanged = 0;
    }
    if (!nameMet && path != NULL && names_part(dirfd, path, part)) nameMet = 1;
    return nameMet;
}

/* One step of the program's: the exchange is made before it is passed on
 * when it is the step chosen. `what` is the call, `path` the name it takes
 * (NULL for a descriptor's, `fd`). */
static void step(const char* what, int dirfd, const char* path, int fd) {
    const int error = errno;
    const int counted = (after_link() != NULL && linkRead) || from_name(dirfd, path);
    if (!counted || exchanged) {
        errno = error;
        return;
    }
    const char* at = getenv("OSTRA_SWAP_AT");
    const long chosen = at != NULL ? strtol(at, NULL, 10) : 1;
    if (++steps != chosen) {
        errno = error;
        return;
    }
    exchanged = 1;
    char text[4 * PATH_MAX + 128];
    /* The folder the descriptor is open on, as it was named before the
     * exchange. */
    char folder[PATH_MAX] = "";
    if (dirfd != AT_FDCWD) {
        char proc[64];
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", dirfd);
        const long n = syscall(SYS_readlinkat, AT_FDCWD, proc, folder, sizeof folder - 1);
        folder[n > 0 ? n : 0] = '\0';
    }
    const char* names = getenv("OSTRA_SWAP_EXCHANGE");
    const char* colon = names != NULL ? strchr(names, ':') : NULL;
    if (colon == NULL || (size_t)(colon - names) >= PATH_MAX) {
        say("swap_at_open: OSTRA_SWAP_EXCHANGE is not A:B\n");
        errno = error;
        return;
    }
    char a[PATH_MAX];
    memcpy(a, names, (size_t)(colon - names));
    a[colon - names] = '\0';
    const char* b = colon + 1;
    if (syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0) {
        snprintf(text, sizeof text, "cannot exchange %s and %s: %s\n", a, b, strerror(errno));
    } else if (path != NULL && dirfd != AT_FDCWD && path[0] != '/') {
        snprintf(text, sizeof text, "swapped at step %ld: %s %s in descriptor %d (%s)\n", steps, what, path, dirfd,
                 folder);
    } else if (path != NULL) {
        snprintf(text, sizeof text, "swapped at step %ld: %s %s\n", steps, what, path);
    } else {
        snprintf(text, sizeof text, "swapped at step %ld: %s of descriptor %d\n", steps, what, fd);
    }
    say(text);
    errno = error;
}

/* Whether `path`, taken from dirfd, is the name `full` (FOLDER/NAME): NAME
 * relative to a descriptor of FOLDER, or `full` itself. Looked at by system
 * calls, which no stand-in here counts. */
static int names(int dirfd, const char* path, const char* full) {
    if (path == NULL) return 0;
    if (dirfd == AT_FDCWD || path[0] == '/') return strcmp(path, full) == 0;
    const char* slash = strrchr(full, '/');
    if (slash == NULL || strcmp(path, slash + 1) != 0) return 0;
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%.*s", (int)(slash - full), full);
    struct stat in, at;
    return syscall(SYS_newfstatat, dirfd, "", &at, AT_EMPTY_PATH) == 0 &&
           syscall(SYS_newfstatat, AT_FDCWD, folder[0] != '\0' ? folder : "/", &in, 0) == 0 &&
           at.st_dev == in.st_dev && at.st_ino == in.st_ino;
}

/* The values a plant or a run of exchanges was made for: a change of any
 * starts it anew. */
static char plantedFor[2 * PATH_MAX + 2];
static int planted;
static char exchangesFor[3 * PATH_MAX + 3];
static size_t exchangesMade;

/* Whether `values` are those `made` was for; if not, they are from now on. */
static int same_values(char* made, size_t size, const char* values) {
    if (strcmp(made, values) == 0) return 1;
    snprintf(made, size, "%s", values);
    return 0;
}

/* A file planted at the name about to be made, relative to dirfd. */
static void plant_if_made(int dirfd, const char* path, int flags) {
    const char* in = getenv("OSTRA_PLANT_IN");
    const char* prefix = getenv("OSTRA_PLANT_PREFIX");
    if (in == NULL || prefix == NULL || (flags & O_CREAT) == 0 || path == NULL) return;
    const int error = errno;
    char values[sizeof plantedFor];
    snprintf(values, sizeof values, "%s\n%s", in, prefix);
    if (!same_values(plantedFor, sizeof plantedFor, values)) planted = 0;
    const char* name = strrchr(path, '/') != NULL ? strrchr(path, '/') + 1 : path;
    char full[PATH_MAX];
    snprintf(full, sizeof full, "%s/%s", in, name);
    if (planted || strncmp(name, prefix, strlen(prefix)) != 0 || !names(dirfd, path, full)) {
        errno = error;
        return;
    }
    planted = 1;
    const char* text = getenv("OSTRA_PLANT_TEXT");
    if (text == NULL) text = "planted\n";
    const int fd = (int)syscall(SYS_openat, dirfd, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    char said[PATH_MAX + 64];
    if (fd < 0) {
        snprintf(said, sizeof said, "cannot plant %s: %s\n", full, strerror(errno));
    } else {
        const long n = syscall(SYS_write, fd, text, strlen(text));
        syscall(SYS_close, fd);
        snprintf(said, sizeof said, n == (long)strlen(text) ? "planted %s\n" : "cannot fill %s\n", name);
    }
    say(said);
    errno = error;
}

/* The exchange before a chosen call on OSTRA_EXCHANGE_NAME; `kind` is "open"
 * or "look", `what` the call. */
static void exchange_before(const char* kind, const char* what, int dirfd, const char* path) {
    const char* name = getenv("OSTRA_EXCHANGE_NAME");
    const char* pair = getenv("OSTRA_EXCHANGE_PAIR");
    const char* before = getenv("OSTRA_EXCHANGE_BEFORE");
    if (name == NULL || pair == NULL || before == NULL) return;
    const int error = errno;
    char values[sizeof exchangesFor];
    snprintf(values, sizeof values, "%s\n%s\n%s", name, pair, before);
    if (!same_values(exchangesFor, sizeof exchangesFor, values)) exchangesMade = 0;
    /* The kind of call the next exchange waits for: the list's entry after
     * those made. */
    const char* next = before;
    for (size_t i = 0; i < exchangesMade && next != NULL; ++i) {
        next = strchr(next, ',');
        if (next != NULL) ++next;
    }
    const size_t length = next != NULL ? strcspn(next, ",") : 0;
    if (length == 0 || strlen(kind) != length || strncmp(next, kind, length) != 0 || !names(dirfd, path, name)) {
        errno = error;
        return;
    }
    ++exchangesMade;
    const char* colon = strchr(pair, ':');
    char a[PATH_MAX], said[3 * PATH_MAX + 64];
    if (colon == NULL || (size_t)(colon - pair) >= sizeof a) {
        say("swap_at_open: OSTRA_EXCHANGE_PAIR is not A:B\n");
        errno = error;
        return;
    }
    snprintf(a, sizeof a, "%.*s", (int)(colon - pair), pair);
    if (syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, colon + 1, RENAME_EXCHANGE) != 0)
        snprintf(said, sizeof said, "cannot exchange %s and %s: %s\n", a, colon + 1, strerror(errno));
    else
        snprintf(said, sizeof said, "exchanged before %s %s\n", what, path);
    say(said);
    errno = error;
}

/* What is made before an open (`kind` "open", with its flags) or a look
 * ("look") named `what`: the plant and the exchanges above. */
static void before_call(const char* kind, const char* what, int dirfd, const char* path, int flags) {
    if (kind[0] == 'o') plant_if_made(dirfd, path, flags);
    exchange_before(kind, what, dirfd, path);
}

/* The C library's own call of that name, found once. */
#define NEXT(type, symbol)                                                      \
    static type next_##symbol;                                                  \
    if (next_##symbol == NULL) next_##symbol = (type)dlsym(RTLD_NEXT, #symbol); \
    if (next_##symbol == NULL) {                                                \
        errno = ENOSYS;                                                         \
        return -1;                                                              \
    }

/* The mode argument is there only for a call that may make a file. */
#define MODE_OF(flags, last)                                          \
    mode_t mode = 0;                                                  \
    if (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE) { \
        va_list args;                                                 \
        va_start(args, last);                                         \
        mode = (mode_t)va_arg(args, unsigned);                        \
        va_end(args);                                                 \
    }

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);

#define OPEN(symbol)                               \
    int symbol(const char* path, int flags, ...) { \
        MODE_OF(flags, flags)                      \
        swap_if_named(AT_FDCWD, path, flags);      \
        step(#symbol, AT_FDCWD, path, -1);                   \
        before_call("open", #symbol, AT_FDCWD, path, flags); \
        NEXT(open_fn, symbol)                      \
        return next_##symbol(path, flags, mode);   \
    }

#define OPENAT(symbol)                                        \
    int symbol(int dirfd, const char* path, int flags, ...) { \
        MODE_OF(flags, flags)                                 \
        swap_if_named(dirfd, path, flags);                    \
        step(#symbol, dirfd, path, -1);                              \
        before_call("open", #symbol, dirfd, path, flags); \
        NEXT(openat_fn, symbol)                               \
        return next_##symbol(dirfd, path, flags, mode);       \
    }

OPEN(open)
OPEN(open64)
OPENAT(openat)
OPENAT(openat64)

/* The opens a fortified build makes where it cannot tell the flags. */
typedef int (*open2_fn)(const char*, int);
typedef int (*openat2_fn)(int, const char*, int);

#define OPEN_2(symbol)                        \
    int symbol(const char* path, int flags) { \
        swap_if_named(AT_FDCWD, path, flags); \
        step(#symbol, AT_FDCWD, path, -1);              \
        before_call("open", #symbol, AT_FDCWD, path, flags); \
        NEXT(open2_fn, symbol)                \
        return next_##symbol(path, flags);    \
    }

#define OPENAT_2(symbol)                                 \
    int symbol(int dirfd, const char* path, int flags) { \
        swap_if_named(dirfd, path, flags);               \
        step(#symbol, dirfd, path, -1);                         \
        before_call("open", #symbol, dirfd, path, flags); \
        NEXT(openat2_fn, symbol)                         \
        return next_##symbol(dirfd, path, flags);        \
    }

OPEN_2(__open_2)
OPEN_2(__open64_2)
OPENAT_2(__openat_2)
OPENAT_2(__openat64_2)

/* The temporary files, opened by the library itself where no stand-in sees
 * it. */
typedef int (*mkstemp_fn)(char*);
typedef int (*mkostemp_fn)(char*, int);
typedef int (*mkstemps_fn)(char*, int);
typedef int (*mkostemps_fn)(char*, int, int);

int mkstemp(char* pattern) {
    step("mkstemp", AT_FDCWD, pattern, -1);
    NEXT(mkstemp_fn, mkstemp)
    return next_mkstemp(pattern);
}

int mkostemp(char* pattern, int flags) {
    step("mkostemp", AT_FDCWD, pattern, -1);
    NEXT(mkostemp_fn, mkostemp)
    return next_mkostemp(pattern, flags);
}

int mkstemps(char* pattern, int suffix) {
    step("mkstemps", AT_FDCWD, pattern, -1);
    NEXT(mkstemps_fn, mkstemps)
    return next_mkstemps(pattern, suffix);
}

int mkostemps(char* pattern, int suffix, int flags) {
    step("mkostemps", AT_FDCWD, pattern, -1);
    NEXT(mkostemps_fn, mkostemps)
    return next_mkostemps(pattern, suffix, flags);
}

#define STAT(symbol, type)                              \
    int symbol(const char* path, type* st) {            \
        typedef int (*symbol##_fn)(const char*, type*); \
        step(#symbol, AT_FDCWD, path, -1);                        \
        before_call("look", #symbol, AT_FDCWD, path, 0); \
        NEXT(symbol##_fn, symbol)                       \
        return next_##symbol(path, st);                 \
    }

#define FSTATAT(symbol, type)                                      \
    int symbol(int dirfd, const char* path, type* st, int flags) { \
        typedef int (*symbol##_fn)(int, const char*, type*, int);  \
        step(#symbol, dirfd, path, -1);                                   \
        before_call("look", #symbol, dirfd, path, 0); \
        NEXT(symbol##_fn, symbol)                                  \
        return next_##symbol(dirfd, path, st, flags);              \
    }

STAT(stat, struct stat)
STAT(stat64, struct stat64)
STAT(lstat, struct stat)
STAT(lstat64, struct stat64)
FSTATAT(fstatat, struct stat)
FSTATAT(fstatat64, struct stat64)

typedef int (*statx_fn)(int, const char*, int, unsigned, struct statx*);

int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* sx) {
    step("statx", dirfd, path, -1);
    before_call("look", "statx", dirfd, path, 0);
    NEXT(statx_fn, statx)
    return next_statx(dirfd, path, flags, mask, sx);
}

typedef int (*rename_fn)(const char*, const char*);
typedef int (*renameat_fn)(int, const char*, int, const char*);
typedef int (*renameat2_fn)(int, const char*, int, const char*, unsigned);

int rename(const char* from, const char* to) {
    step("rename", AT_FDCWD, to, -1);
    NEXT(rename_fn, rename)
    return next_rename(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
    step("renameat", tofd, to, -1);
    NEXT(renameat_fn, renameat)
    return next_renameat(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
    step("renameat2", tofd, to, -1);
    NEXT(renameat2_fn, renameat2)
    return next_renameat2(fromfd, from, tofd, to, flags);
}

typedef int (*chown_fn)(const char*, uid_t, gid_t);
typedef int (*fchown_fn)(int, uid_t, gid_t);
typedef int (*fchownat_fn)(int, const char*, uid_t, gid_t, int);

int chown(const char* path, uid_t owner, gid_t group) {
    step("chown", AT_FDCWD, path, -1);
    NEXT(chown_fn, chown)
    return next_chown(path, owner, group);
}

int lchown(const char* path, uid_t owner, gid_t group) {
    step("lchown", AT_FDCWD, path, -1);
    NEXT(chown_fn, lchown)
    return next_lchown(path, owner, group);
}

int fchown(int fd, uid_t owner, gid_t group) {
    step("fchown", AT_FDCWD, NULL, fd);
    NEXT(fchown_fn, fchown)
    return next_fchown(fd, owner, group);
}

int fchownat(int dirfd, const char* path, uid_t owner, gid_t group, int flags) {
    step("fchownat", dirfd, path, -1);
    NEXT(fchownat_fn, fchownat)
    return next_fchownat(dirfd, path, owner, group, flags);
}

typedef ssize_t (*readlink_fn)(const char*, char*, size_t);
typedef ssize_t (*readlinkat_fn)(int, const char*, char*, size_t);

ssize_t readlink(const char* path, char* buffer, size_t size) {
    static readlink_fn next;
    if (next == NULL) next = (readlink_fn)dlsym(RTLD_NEXT, "readlink");
    if (next == NULL) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t n = next(path, buffer, size);
    if (n >= 0) note_link_read(AT_FDCWD, path);
    return n;
}

ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size) {
    static readlinkat_fn next;
    if (next == NULL) next = (readlinkat_fn)dlsym(RTLD_NEXT, "readlinkat");
    if (next == NULL) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t n = next(dirfd, path, buffer, size);
    if (n >= 0) note_link_read(dirfd, path);
    return n;
}
