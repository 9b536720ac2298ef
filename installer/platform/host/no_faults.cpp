// The shipped host layer: no call is counted and none fails.
#include "platform/host/fault_plan.h"

namespace host {

void count_call() {}
bool fault(FaultKind) { return false; }
WriteFault write_fault_kind() { return WRITE_FAULT_SHORT; }
void write_fault_log() {}

}  // namespace host
