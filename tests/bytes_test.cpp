// The byte view and the checked size arithmetic every reader leans on.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/ByteView.h"
#include "common/Checked.h"
#include "common/Status.h"

namespace quorvane {
namespace {

TEST(Bytes, ReadsAreLittleEndianAndBoundsChecked) {
    const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0xFF};
    const ByteView v(data, sizeof data);
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    EXPECT_TRUE(v.U16At(0, u16));
    EXPECT_EQ(u16, 0x0201);
    EXPECT_TRUE(v.U32At(1, u32));
    EXPECT_EQ(u32, 0xFF040302u);
    EXPECT_TRUE(v.I32At(1, i32));
    EXPECT_EQ(i32, static_cast<std::int32_t>(0xFF040302u));
    EXPECT_TRUE(v.I16At(3, i16));
    EXPECT_EQ(i16, static_cast<std::int16_t>(0xFF04));

    // The last byte fits; one past it, or a width reaching past it, does not,
    // and a failed read leaves its output alone.
    EXPECT_TRUE(v.U8At(4, u8));
    EXPECT_EQ(u8, 0xFF);
    u8 = 7;
    u16 = 7;
    u32 = 7;
    i16 = 7;
    i32 = 7;
    EXPECT_FALSE(v.U8At(5, u8));
    EXPECT_FALSE(v.U16At(4, u16));
    EXPECT_FALSE(v.U32At(2, u32));
    EXPECT_FALSE(v.I16At(4, i16));
    EXPECT_FALSE(v.I32At(2, i32));
    EXPECT_EQ(u8, 7);
    EXPECT_EQ(u16, 7);
    EXPECT_EQ(u32, 7u);
    EXPECT_EQ(i16, 7);
    EXPECT_EQ(i32, 7);

    // Offsets near the top of the address range cannot wrap the check.
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    EXPECT_FALSE(v.U32At(huge - 1, u32));
    EXPECT_FALSE(v.Has(1, huge));
    EXPECT_FALSE(v.Has(huge, 1));
    EXPECT_TRUE(v.Has(5, 0));

    EXPECT_EQ(v.U8OrZero(4), 0xFF);
    EXPECT_EQ(v.U8OrZero(5), 0);
    EXPECT_EQ(v.U8OrZero(huge), 0);

    ByteView sub;
    EXPECT_TRUE(v.Sub(3, 2, sub));
    EXPECT_EQ(sub.size(), 2u);
    EXPECT_FALSE(sub.U8At(2, u8));
    EXPECT_FALSE(v.Sub(3, 3, sub));
}

TEST(Bytes, CheckedArithmeticFailsOnOverflow) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t out = 0;
    EXPECT_TRUE(CheckedAdd(kMax - 1, 1, out));
    EXPECT_EQ(out, kMax);
    EXPECT_FALSE(CheckedAdd(kMax, 1, out));
    EXPECT_TRUE(CheckedMul(kMax / 8, 8, out));
    EXPECT_FALSE(CheckedMul(kMax / 8 + 1, 8, out));
    EXPECT_TRUE(CheckedMul(0, kMax, out));
    EXPECT_EQ(out, 0u);
}

}  // namespace
}  // namespace quorvane
