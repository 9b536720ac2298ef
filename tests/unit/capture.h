// Captures what the core writes to standard error while a call runs.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace veyrand::test {

// The bytes as MS-DOS prints them, which the tests compare: the host layer
// would otherwise write a file's text in the locale's form.
inline std::string capture_stderr(const std::function<void()>& call)
{
    setenv("VEYRAND_CONSOLE", "dos", 1);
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
