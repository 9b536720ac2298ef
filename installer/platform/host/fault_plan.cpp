// The test build's fault plan. VEYRAND_FAULT="kind:N[,kind:N...]" makes the
// N-th call of each named kind fail; write_short and write_error name the
// N-th file write; kill:N ends the process with SIGKILL at its N-th call of
// the DOS services (console writes and directory searches included), as a
// power cut would. With VEYRAND_FAULT_LOG=path the calls of each kind, and
// all calls, are counted and appended to that file when the process ends.
#include "platform/host/fault_plan.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/held_write.h"

namespace host {
namespace {

const char* const FAULT_NAMES[FAULT_KIND_COUNT] = {
    "open",  "create", "create_unique", "read",  "write", "seek",
    "close", "delete", "rename",        "mkdir", "rmdir", "set_time",
};

struct FaultPlan {
    bool loaded;
    unsigned long calls[FAULT_KIND_COUNT];
    unsigned long fail_at[FAULT_KIND_COUNT];
    WriteFault write_fault;
    unsigned long all_calls;
    unsigned long kill_at;
};
FaultPlan fault_plan;

bool is_kind(const char* item, size_t length, const char* name)
{
    return strlen(name) == length && memcmp(item, name, length) == 0;
}

// One "kind:N" item of the plan.
void take_item(FaultPlan& plan, const char* item, size_t kind_length, unsigned long n)
{
    bool short_write = is_kind(item, kind_length, "write_short");
    if (short_write || is_kind(item, kind_length, "write_error")) {
        plan.write_fault = short_write ? WRITE_FAULT_SHORT : WRITE_FAULT_ERROR;
        item = "write";
        kind_length = 5;
    }
    if (is_kind(item, kind_length, "kill"))
        plan.kill_at = n;
    for (int k = 0; k < FAULT_KIND_COUNT; k++)
        if (is_kind(item, kind_length, FAULT_NAMES[k]))
            plan.fail_at[k] = n;
}

void load_fault_plan()
{
    FaultPlan& plan = fault_plan;
    plan.loaded = true;
    plan.write_fault = WRITE_FAULT_SHORT;
    const char* text = getenv("VEYRAND_FAULT");
    if (text == nullptr)
        return;
    while (*text != 0) {
        size_t item_length = strcspn(text, ",");
        const char* colon = (const char*)memchr(text, ':', item_length);
        if (colon != nullptr)
            take_item(plan, text, (size_t)(colon - text), strtoul(colon + 1, nullptr, 10));
        text += item_length;
        if (*text == ',')
            text++;
    }
}

}  // namespace

void count_call()
{
    if (!fault_plan.loaded)
        load_fault_plan();
    // The kill comes after the bytes held are written, so that the planned
    // call finds the files as the installer's calls before it left them.
    if (++fault_plan.all_calls == fault_plan.kill_at) {
        write_out_held();
        kill(getpid(), SIGKILL);
    }
}

bool fault(FaultKind kind)
{
    count_call();
    unsigned long n = ++fault_plan.calls[kind];
    return fault_plan.fail_at[kind] != 0 && n == fault_plan.fail_at[kind];
}

WriteFault write_fault_kind() { return fault_plan.write_fault; }

void write_fault_log()
{
    const char* path = getenv("VEYRAND_FAULT_LOG");
    if (path == nullptr)
        return;
    if (!fault_plan.loaded)
        load_fault_plan();
    FILE* log = fopen(path, "a");
    if (log == nullptr)
        return;
    for (int k = 0; k < FAULT_KIND_COUNT; k++)
        fprintf(log, "%s %lu\n", FAULT_NAMES[k], fault_plan.calls[k]);
    fprintf(log, "calls %lu\n", fault_plan.all_calls);
    fclose(log);
}

}  // namespace host
