// The application heap and its limit, free memory, and the data segment that moves with heap
// calls, suspension and child programs.
#include <gtest/gtest.h>

#include <set>

#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/system_manager.h"
#include "sysmgr/sysmgr.h"

namespace {

// Each test begins with an empty heap, the default limit and no stale pointers counted, which is
// what the exact figures below rely on. The reset in TearDown keeps a lowered limit from reaching
// whatever runs next.
class Memory : public ::testing::Test {
  protected:
    void SetUp() override { system_manager_reset(); }
    void TearDown() override { system_manager_reset(); }
};

TEST_F(Memory, DefaultLimitAndFreeMemory) {
    EXPECT_EQ(sm_free_memory(), 300u * 1024);
    void *block = heap_allocate(28672);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(sm_free_memory(), 300u * 1024 - 28672);
    heap_release(block);
    EXPECT_EQ(sm_free_memory(), 300u * 1024);
}

TEST_F(Memory, LimitRefusesWhatDoesNotFit) {
    // What the work buffer's allocator meets: 16384 bytes granted, 20480 not.
    palmtop_set_heap_limit(16384 + 100);
    // With 16484 bytes allowed, 28672 and 20480 are both refused whole, and neither refusal uses
    // up any memory: the 16384 bytes asked for next still fit and leave 100.
    EXPECT_EQ(heap_allocate(28672), nullptr);
    EXPECT_EQ(heap_allocate(20480), nullptr);
    void *block = heap_allocate(16384);
    ASSERT_NE(block, nullptr);
    static_cast<char *>(block)[16383] = 1; // the whole block is usable
    EXPECT_EQ(sm_free_memory(), 100u);
    EXPECT_EQ(heap_allocate(100), nullptr); // counted in paragraphs: 112 bytes
    // 90 bytes round up to six paragraphs, 96 bytes, so 4 of the 100 remain. The single byte asked
    // for next would need a whole paragraph of 16 and is refused.
    void *small = heap_allocate(90);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(sm_free_memory(), 4u);
    EXPECT_EQ(heap_allocate(1), nullptr);
    heap_release(small);
    heap_release(block);
    EXPECT_EQ(heap_used_bytes(), 0u);
}

TEST_F(Memory, ReleasingTwiceOrForeignBlocksChangesNothing) {
    void *block = heap_allocate(64);
    heap_release(block);
    // The heap has to recognise its own live blocks: taking the 64 bytes off the usage a second
    // time would push the count below zero.
    heap_release(block);
    int local = 0;
    heap_release(&local);
    heap_release(nullptr);
    EXPECT_EQ(heap_used_bytes(), 0u);
    EXPECT_EQ(heap_allocate(0), nullptr);
}

TEST_F(Memory, LoweringTheLimitBelowWhatIsUsedLeavesNothingFree) {
    void *block = heap_allocate(4096);
    palmtop_set_heap_limit(1024);
    // Free memory stops at zero here, as an unsigned 1024 - 4096 would come out huge. The block
    // stays valid and can still be released.
    EXPECT_EQ(sm_free_memory(), 0u);
    EXPECT_EQ(heap_allocate(16), nullptr);
    heap_release(block);
    EXPECT_EQ(sm_free_memory(), 1024u);
    palmtop_set_heap_limit(0); // back to the default
    EXPECT_EQ(sm_free_memory(), 300u * 1024);
}

TEST_F(Memory, DataSegmentMovesWithEveryHeapCallSuspendAndChildProgram) {
    std::set<uint16_t> seen{cpu_data_segment()};
    // Compares with every segment seen so far, not just the last, and records the new one, so
    // returning to an earlier value also counts as not moved.
    auto moved = [&] {
        uint16_t segment = cpu_data_segment();
        bool fresh = seen.insert(segment).second;
        return fresh;
    };
    void *block = heap_allocate(32);
    EXPECT_TRUE(moved());
    EXPECT_EQ(heap_allocate(1u << 30), nullptr); // a refused allocation moves it as well
    EXPECT_TRUE(moved());
    heap_release(block);
    EXPECT_TRUE(moved());
    sm_suspend();
    EXPECT_TRUE(moved());
    EXPECT_EQ(application_log().suspends, 1);
    palmtop_move_data_segment(); // after a child program
    EXPECT_TRUE(moved());
    // Resuming must leave the segment alone, so this compares with the value just before the call
    // instead of using moved().
    uint16_t before = cpu_data_segment();
    sm_resume(nullptr);
    EXPECT_EQ(cpu_data_segment(), before);
}

TEST_F(Memory, FarPointerOfAnOldSegmentIsRefusedAndCounted) {
    FarPtr name{"Kelvar", cpu_data_segment()};
    EXPECT_STREQ(far_text(&name), "Kelvar");
    // Both calls move the data segment, so the segment stored in name no longer matches although
    // its text pointer is unchanged.
    heap_release(heap_allocate(16));
    EXPECT_EQ(far_text(&name), nullptr);
    EXPECT_EQ(palmtop_stale_pointer_count(), 1);
    sm_set_app_name(&name);
    EXPECT_EQ(application_log().app_name, "");
    EXPECT_EQ(palmtop_stale_pointer_count(), 2);
    // Only the segment needs refreshing; the text pointer itself was good all along.
    name.segment = cpu_data_segment();
    sm_set_app_name(&name);
    EXPECT_EQ(application_log().app_name, "Kelvar");
    EXPECT_EQ(palmtop_stale_pointer_count(), 2);
    FarPtr empty{nullptr, 0};
    EXPECT_EQ(far_text(&empty), nullptr); // a null pointer is no error
    EXPECT_EQ(far_text(nullptr), nullptr);
    EXPECT_EQ(palmtop_stale_pointer_count(), 2);
}

} // namespace
