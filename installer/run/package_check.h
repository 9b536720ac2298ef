// The walk that proves a content stream whole before the run changes
// anything: it decodes and checks the framing of every entry, and touches
// no file but the installer's own.
#ifndef VEYRAND_RUN_PACKAGE_CHECK_H
#define VEYRAND_RUN_PACKAGE_CHECK_H

// Starts the content block at the run's content_offset and walks all
// entry_count entries. False when the stream is not whole: the header or a
// record runs past the content's end, a data_end lies before the end of
// its record or beyond the content, or an extra-data item runs past the
// end. Leaves the stream wherever the walk stopped; the run starts the
// content block again afterwards.
bool check_content_stream();

#endif
