// Captures what the core writes to standard error while a call runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace veyrand::test {

inline std::string capture_stderr(const std::function<void()>& call)
{
    fflush(stderr);
    FILE* sink = tmpfile();
    int saved = dup(2);
    dup2(fileno(sink), 2);
    call();
    dup2(saved, 2);
    close(saved);
    std::string text;
    rewind(sink);
    for (int c; (c = fgetc(sink)) != EOF;)
        text += static_cast<char>(c);
    fclose(sink);
    return text;
}

}  // namespace veyrand::test
