// Whether the run may carry out its package: proven by the integrity record
// when the package has one, else by the walk over the content stream.
#ifndef VEYRAND_RUN_PACKAGE_GATE_H
#define VEYRAND_RUN_PACKAGE_GATE_H

// Asked once the blocks are found and the messages loaded, before the title
// lines. A record that holds proves the package byte for byte what the
// builder wrote, and the builder writes only whole content streams, so the
// walk runs only for a package without a readable record, whatever its
// flags. False for a package that differs from its record or whose content
// stream is not whole. Uses the block stream's input buffer, which holds
// nothing of use between the message block and the content block.
bool package_may_run();

#endif
