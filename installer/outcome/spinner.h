// The progress spinner turned while an output file is written: four
// message texts shown in turn on standard output.
#ifndef VEYRAND_OUTCOME_SPINNER_H
#define VEYRAND_OUTCOME_SPINNER_H

#include <stdint.h>

const uint16_t SPINNER_FRAMES = 4;

struct Spinner {
    uint16_t step;  // 0 to 3: message MSG_SPIN_1 + step is shown next
};

// Shows the next spinner glyph on standard output.
void spin(Spinner& spinner);

#endif
