// The walk over all entries that identifies every update entry's installed
// file before anything is changed.
#ifndef VEYRAND_RUN_VERIFY_PASS_H
#define VEYRAND_RUN_VERIFY_PASS_H

// Starts right behind the PackageHeader; true when an entry failed.
bool run_verification_pass();

#endif
