// Placeholder until the file update engine lands: nothing is verified.
#include "run/verify_pass.h"

bool run_verification_pass() { return false; }
