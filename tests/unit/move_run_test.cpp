// The output's run move: every length a run can have around the short
// runs' words and beyond them, moved whole, the bytes around it untouched.
#include <gtest/gtest.h>

#include <vector>

#include "update/target_writer.h"

namespace {

TEST(MoveRun, EveryLengthArrivesWholeAndNothingAroundIt)
{
    std::vector<uint8_t> from(200);
    for (size_t i = 0; i < from.size(); i++)
        from[i] = static_cast<uint8_t>(i * 37 + 11);
    for (uint16_t n = 0; n <= 80; n++) {
        std::vector<uint8_t> to(n + 32, 0xEE);
        move_run(to.data() + 16, from.data() + 3, n);
        for (size_t i = 0; i < to.size(); i++) {
            bool inside = i >= 16 && i < 16u + n;
            ASSERT_EQ(to[i], inside ? from[3 + i - 16] : 0xEE) << n << " bytes, place " << i;
        }
    }
}

}  // namespace
