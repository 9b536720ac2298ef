// Rebuilding an installed file from the delta stream of an update entry,
// and the buffered writer of output files with its progress spinner.
#ifndef VEYRAND_UPDATE_PATCH_H
#define VEYRAND_UPDATE_PATCH_H

#include <stdint.h>

#include "outcome/spinner.h"
#include "platform/dos.h"

const uint16_t OUTPUT_BUFFER_SIZE = 4096;

// The output file being written, one at a time.
struct TargetWriter {
    DosHandle handle;               // the output file, open from start_output until its caller closes it
    uint16_t fill;                  // bytes waiting in buffer, 0 to OUTPUT_BUFFER_SIZE
    uint32_t bytes_put;             // bytes handed to put_byte since start_output: offset of the next
    Spinner spinner;                // turned at each full buffer written out
    bool write_failed;              // some write since start_output stored fewer bytes than it was given
    uint8_t buffer[OUTPUT_BUFFER_SIZE];
};

extern TargetWriter target_writer;

const uint16_t PIECE_SIZE = 512;

// The temporary files of an entry, all in the current directory.
struct TemporaryFiles {
    char temp_path[TEMP_PATH_SIZE];         // ".\" and the name create_unique_file gave last
    char kept_copy_path[TEMP_PATH_SIZE];    // the kept copy's path while it exists
    uint8_t piece[PIECE_SIZE];              // one piece of the kept region on its way
};

extern TemporaryFiles temporary_files;

void start_output(DosHandle handle);
// Writes the full buffer out and turns the spinner.
void write_full_buffer();
// Appends x, first writing the buffer out when it is full. The buffer goes
// out only when a byte arrives while it is full, so the last piece of an
// output, 1 to 4096 bytes, is always left to flush_output.
inline void put_byte(uint8_t x)
{
    TargetWriter& w = target_writer;
    if (w.fill == OUTPUT_BUFFER_SIZE)
        write_full_buffer();
    w.bytes_put++;
    w.buffer[w.fill++] = x;
}
// Moves count bytes of the block stream's content into the output, every
// byte counted in sum, whole runs at a time.
void put_content_bytes(uint32_t count, uint16_t* sum);
// Writes the bytes still waiting in the buffer.
void flush_output();

// Creates a new file of a unique name in the current directory; its path
// stands in temporary_files.temp_path. NO_HANDLE when it cannot be created.
DosHandle create_temporary_file();

// Copies the installed file's kept region into the kept copy and leaves
// both at offset 0. False when the copy could not be stored in full.
bool save_kept_region(DosHandle kept_copy);
// Writes the kept copy over the output file at kept_new_offset. False when
// it could not be carried over in full.
bool restore_kept_region(DosHandle kept_copy);

// Carries out the current update entry with the block stream right behind
// its record. True when the rebuilt file passed its checksum and stands
// under new_name.
bool apply_update_entry();

#endif
