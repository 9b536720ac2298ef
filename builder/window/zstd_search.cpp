/*
 * Sets up a zstd context for one explicit search: the level's parameters are looked up, their
 * window and match tables adjusted, and each is set on the context with its result checked.
 */
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "window/zstd_search.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace veyrand::window {

namespace {

constexpr unsigned HASH_LOG_MAX = 24;
constexpr unsigned CHAIN_LOG_MAX = 25;

}  // namespace

void check_zstd(size_t result)
{
    if (ZSTD_isError(result))
        throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(result));
}

unsigned log_covering(uint64_t size, unsigned low, unsigned high)
{
    unsigned log = low;
    // Size 5000 from low 10 stops at 13, as 2^12 is 4096; size 0 stays at low. Testing high first
    // also bounds the shift.
    while (log < high && (uint64_t(1) << log) < size)
        log++;
    return log;
}

void set_capped_search(ZSTD_CCtx* c, int level, unsigned window_log, uint64_t size, uint64_t prefix)
{
    ZSTD_compressionParameters p = ZSTD_getCParams(level, size, prefix);
    p.windowLog = window_log;
    // A small window bounds the tables too: window_log 20 allows at most 2^21 heads, 27 the full
    // 2^24.
    p.hashLog = std::min({p.hashLog, HASH_LOG_MAX, window_log + 1});
    p.chainLog = std::min({p.chainLog, CHAIN_LOG_MAX, window_log + 1});
    // The context is never given the level itself, so a parameter left out here would follow
    // zstd's default level instead.
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, int(p.windowLog)));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_hashLog, int(p.hashLog)));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_chainLog, int(p.chainLog)));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_searchLog, int(p.searchLog)));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_minMatch, int(p.minMatch)));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_targetLength, int(p.targetLength)));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_strategy, int(p.strategy)));
}

}  // namespace veyrand::window
