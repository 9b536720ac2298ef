// Links only where a 32-bit C library is installed, with the kernel's
// headers the host layer includes: the i386 profile build.
#include <sys/stat.h>
#include <unistd.h>

int main() { return isatty(0) ? 0 : 0; }
