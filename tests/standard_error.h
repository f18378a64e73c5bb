// What a part of a test writes on this process's standard error (a little:
// the pipe must hold it), for tests of the lines a program writes there, and
// how the program's own lines there begin.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

inline std::string StandardErrorOf(const std::function<void()>& body) {
    int ends[2];
    if (::pipe(ends) != 0) return "pipe failed";
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(ends[1], 2);
    ::close(ends[1]);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(ends[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(ends[0]);
    return text;
}

// A line the program writes on standard error: it begins with the running
// program's own name ("ostra", "ostra-headless"; in a test, the test's).
inline std::string ProgramSays(const std::string& text) {
    return std::string(program_invocation_short_name) + ": " + text;
}
