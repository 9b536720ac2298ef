// The files through which DOSRUN.EXE, our helper inside the DOS machine,
// takes a batch of runs and hands back their consoles: BATCH.TXT with one
// line per run, and in IO\ each run's standard input (Rnnn.IN), its output
// (Rnnn.OUT, Rnnn.ERR), its exit status (Rnnn.ST) and its screen (Rnnn.SCR).
// Every DOS runner lays them out and reads them back the same way.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_batch.h"

namespace veyrand::dos {

// The name of the index-th run's tree, program and console files: R001 on.
std::string run_name(size_t index);

// BATCH.TXT for the runs: run i in the tree tree_drive\Rnnn (tree_drive
// empty for the helper's own drive, or a letter and a colon), its program
// C:\EXE\Rnnn.EXE.
std::string batch_text(const std::vector<Run>& runs, const std::string& tree_drive);

// The program's path as MS-DOS names it.
std::string dos_program_path(size_t index);

// Writes each run's standard input into io.
void write_inputs(const std::filesystem::path& io, const std::vector<Run>& runs);

// The consoles that the helper left in io, one per run; a run the helper
// never came to has status -1.
std::vector<Console> read_consoles(const std::filesystem::path& io, const std::vector<Run>& runs);

std::string read_text(const std::filesystem::path& path);
// Throws std::runtime_error when the file cannot be written.
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace veyrand::dos
