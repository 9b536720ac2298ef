// Whether the run may carry out its package: proven by the integrity record
// when the package has one, else by the walk over the content stream.
#ifndef VEYRAND_RUN_PACKAGE_GATE_H
#define VEYRAND_RUN_PACKAGE_GATE_H

#include "platform/dos.h"

// Asked once the blocks are found and the messages loaded, before the title
// lines. A record that holds proves the package byte for byte what the
// builder wrote, and the builder writes only whole content streams, so the
// walk runs only for a package without a readable record, whatever its
// flags. False for a package that differs from its record or whose content
// stream is not whole. Uses the block stream's input buffer, which holds
// nothing of use between the message block and the content block.
bool package_may_run();

// The process start's check of its own file, the stub included, made before
// anything else of the run: the blocks found from the file's end, then the
// integrity record. False when the installer must be refused; the verdict
// stands for the run's own check. The file's position is left undefined.
bool own_file_may_run(DosHandle file);

#endif
