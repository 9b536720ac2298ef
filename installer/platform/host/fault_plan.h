// Failures that the test build of the host layer injects into its calls,
// and the count of those calls. The shipped build injects none.
#pragma once

namespace host {

enum FaultKind {
    FAULT_OPEN,
    FAULT_CREATE,
    FAULT_CREATE_UNIQUE,
    FAULT_READ,
    FAULT_WRITE,
    FAULT_SEEK,
    FAULT_CLOSE,
    FAULT_DELETE,
    FAULT_RENAME,
    FAULT_MKDIR,
    FAULT_RMDIR,
    FAULT_SET_TIME,
    FAULT_KIND_COUNT
};

// How a failing file write fails: half the bytes written (unless the plan
// names write_error), or none.
enum WriteFault { WRITE_FAULT_SHORT, WRITE_FAULT_ERROR };

// Counts one call of the DOS services (console writes and directory
// searches included); the planned one ends the process.
void count_call();
// Counts one call of kind; true when this call is the one to fail.
bool fault(FaultKind kind);
WriteFault write_fault_kind();
// Appends the counts to the log the plan names, as the process ends.
void write_fault_log();

}  // namespace host
