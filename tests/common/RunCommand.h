#pragma once
// A shell command run by a test: its standard output and exit status, standard error discarded.
#include <cstdio>
#include <string>
#include <sys/wait.h>

struct CommandOutput {
    int status = -1; // the exit status; -1 when the command did not exit by itself
    std::string out;
};

inline CommandOutput RunCommand(const std::string &command)
{
    CommandOutput r;
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return r;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        r.out.append(buffer, n);
    const int wait = pclose(pipe);
    r.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return r;
}
