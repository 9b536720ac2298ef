// The one tally of the run.
#include "outcome/tally.h"

OutcomeTally tally;
