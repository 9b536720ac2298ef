// The one tally of the run.
#include "outcome/tally.h"

#include "base/text.h"

OutcomeTally tally;

void reset_tally()
{
    fill_zero(&tally, sizeof tally);
}
