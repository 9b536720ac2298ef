// Links only where a 32-bit C library is installed: the i386 profile build.
int main() { return 0; }
