// veyrand-lh5-decode-i386 BLOCK_FILE: decodes one framed block (its header,
// the packed bytes, the trailing size) through the block stream and the
// block decoder as the MS-DOS stub compiles them, 32-bit code over the host
// layer, and writes the content to standard output: the 386's own decoding
// loops, run on this machine, for the corpus check against the C ones.
#include <stdio.h>

#include "package/block_stream.h"
#include "platform/dos.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: veyrand-lh5-decode-i386 BLOCK_FILE\n");
        return 2;
    }
    DosHandle file = open_file(argv[1], OPEN_READ);
    if (file == NO_HANDLE) {
        fprintf(stderr, "veyrand-lh5-decode-i386: cannot open %s\n", argv[1]);
        return 1;
    }
    start_block(file);
    BlockStream& s = block_stream;
    while (s.position < s.content_size) {
        uint8_t byte = next_byte();
        fwrite(&byte, 1, 1, stdout);
        const uint8_t* run;
        uint16_t n = lend_decoded_run(&run, 0xFFFF);
        fwrite(run, 1, n, stdout);
    }
    close_handle(file);
    return s.failed ? 1 : 0;
}
