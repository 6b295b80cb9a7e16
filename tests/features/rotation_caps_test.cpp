/*
 * Runs CombineCloneRotations over a table of requests and compares the resulting three rotations
 * at once. The operating mode decides first: the three-display modes in the table keep what was
 * asked. Otherwise the first two rotations must form a pair that the mixing flags permit. A
 * permitted pair is kept and the third entry becomes 0; without one, all three take the first
 * rotation.
 */
#include "features/rotation_caps.h"

#include <gtest/gtest.h>

namespace kelp::features {
namespace {

struct CloneRuleCase {
    const char* name;
    // The first flag permits 8 with 2, the second 1 with 4, in either order. With {true, false},
    // {8, 2, 4} gives {8, 2, 0}, while {4, 1, 8} gives {4, 4, 4}.
    RotationMixing mixing;
    std::uint32_t opMode;
    std::array<std::uint32_t, 3> requested;
    std::array<std::uint32_t, 3> expected;
};

TEST(CloneRotationRule, GivesRotationsTheDriverAccepts) {
    const CloneRuleCase cases[] = {
        {"8/2 mixing, 8 and 4 asked: all follow path 0", {true, false}, 0x0004, {8, 4, 1}, {8, 8, 8}},
        {"8/2 mixing, 8 and 2", {true, false}, 0x0004, {8, 2, 4}, {8, 2, 0}},
        {"8/2 mixing, 2 and 8", {true, false}, 0x0100, {2, 8, 0}, {2, 8, 0}},
        {"1/4 mixing, 4 and 1", {false, true}, 0x0004, {4, 1, 8}, {4, 1, 0}},
        {"1/4 mixing, 1 and 4", {false, true}, 0x0200, {1, 4, 8}, {1, 4, 0}},
        {"1/4 pair without 1/4 mixing", {true, false}, 0x0004, {4, 1, 8}, {4, 4, 4}},
        {"8/2 pair without 8/2 mixing", {false, true}, 0x0004, {8, 2, 8}, {8, 8, 8}},
        {"no mixing at all", {false, false}, 0x0004, {2, 8, 1}, {2, 2, 2}},
        {"same rotation twice is no pair", {true, true}, 0x0004, {8, 8, 2}, {8, 8, 8}},
        {"three-display extended keeps all", {false, false}, 0x0010, {8, 2, 1}, {8, 2, 1}},
        {"three-display clone keeps all", {false, false}, 0x0020, {8, 2, 1}, {8, 2, 1}},
        {"three-display collage 1 keeps all", {false, false}, 0x0400, {4, 2, 1}, {4, 2, 1}},
        {"three-display collage 2 keeps all", {false, false}, 0x0800, {4, 2, 1}, {4, 2, 1}},
        {"two-display extended follows the rule", {false, false}, 0x0008, {8, 2, 0}, {8, 8, 8}},
    };
    for (const CloneRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CombineCloneRotations(c.mixing, c.opMode, c.requested), c.expected);
    }
}

}  // namespace
}  // namespace kelp::features
