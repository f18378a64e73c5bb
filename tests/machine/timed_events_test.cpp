// The per-frame event lists: append rule, end marks and full lists.
#include <gtest/gtest.h>

#include "machine/timed_events.h"

namespace {

// Appends take an absolute cycle, and the lists store its distance from the last record, so the
// tests check deltas, the write pointer and the last cycle together. A very large delta marks the
// end of a list. The lists are globals, so they are restarted around each test.
class TimedEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TimedEvents::RestartVideoList();
        TimedEvents::RestartYmList();
        TimedEvents::RestartDmaSoundList();
    }
    // Restarts the lists again, because the overrun test leaves all three full.
    void TearDown() override { SetUp(); }
};

TEST_F(TimedEventsTest, YmWritesAtTheSameCycleGiveADeltaOfZero) {
    EXPECT_TRUE(TimedEvents::AppendYm(100, 7, 0x3F));
    EXPECT_TRUE(TimedEvents::AppendYm(100, 8, 0x0F));
    EXPECT_TRUE(TimedEvents::AppendYm(130, 9, 0x01));
    EXPECT_EQ(g_ymEvents[0].delta, 100);
    // YM records may share a cycle, so 100 after 100 stays 0; the next is 130 - 100 = 30.
    EXPECT_EQ(g_ymEvents[1].delta, 0);
    EXPECT_EQ(g_ymEvents[1].kind, 8);
    EXPECT_EQ(g_ymEvents[2].delta, 30);
    EXPECT_EQ(g_ymEventLastCycle, 130);
    EXPECT_EQ(g_ymEventWrite, g_ymEvents + 3);
}

TEST_F(TimedEventsTest, EndMarksOfAnEmptyFrameFallInTheFirstRecord) {
    TimedEvents::EndYmList();
    TimedEvents::EndVideoList();
    EXPECT_EQ(g_ymEvents[0].delta, 0x7FFFFF);
    EXPECT_EQ(g_videoEvents[0].delta, 0x7FFFFFFF);
    // No end call is made for this list: its mark must already stand after the restart.
    EXPECT_EQ(g_dmaSoundEvents[0].delta, 0x7FFFFFFF);
}

TEST_F(TimedEventsTest, DmaSoundListIsEndedAfterEveryAppend) {
    TimedEvents::AppendDmaSound(40, 0x01, 0x03);
    EXPECT_EQ(g_dmaSoundEvents[0].delta, 40);
    EXPECT_EQ(g_dmaSoundEvents[0].kind, 0x01);
    EXPECT_EQ(g_dmaSoundEvents[1].delta, 0x7FFFFFFF);
    TimedEvents::AppendDmaSound(44, 0x20, 0x1234);
    // The second record overwrites the mark at index 1 with 44 - 40 = 4, and the mark moves to
    // index 2.
    EXPECT_EQ(g_dmaSoundEvents[1].delta, 4);
    EXPECT_EQ(g_dmaSoundEvents[1].kind, 0x20);
    EXPECT_EQ(g_dmaSoundEvents[1].value, 0x1234);
    EXPECT_EQ(g_dmaSoundEvents[2].delta, 0x7FFFFFFF);
}

// A run of MOVEMs to the DMA sound can produce more records than the list
// holds: the list stops growing and keeps its end mark.
TEST_F(TimedEventsTest, FullListsDropRecordsButNeverOverrun) {
    for (int i = 0; i < DmaSoundEventCapacity + 50; ++i) {
        const bool appended = TimedEvents::AppendDmaSound(4 * i, 0, i);
        ASSERT_EQ(appended, i < DmaSoundEventCapacity) << i;
    }
    EXPECT_EQ(g_dmaSoundEventWrite, g_dmaSoundEvents + DmaSoundEventCapacity);
    // The mark sits at index DmaSoundEventCapacity, so the array needs one element beyond its
    // capacity.
    EXPECT_EQ(g_dmaSoundEvents[DmaSoundEventCapacity].delta, 0x7FFFFFFF);
    // Refused appends must leave the last cycle at that of the final stored record.
    EXPECT_EQ(g_dmaSoundEventLastCycle, 4 * (DmaSoundEventCapacity - 1));

    for (int i = 0; i < YmEventCapacity + 50; ++i) TimedEvents::AppendYm(8 * i, 1, i);
    EXPECT_EQ(g_ymEventWrite, g_ymEvents + YmEventCapacity);
    TimedEvents::EndYmList();
    EXPECT_EQ(g_ymEvents[YmEventCapacity].delta, 0x7FFFFF);

    for (int i = 0; i < VideoEventCapacity + 50; ++i) TimedEvents::AppendVideo(2 * i, 1, i);
    EXPECT_EQ(g_videoEventWrite, g_videoEvents + VideoEventCapacity);
    TimedEvents::EndVideoList();
    EXPECT_EQ(g_videoEvents[VideoEventCapacity].delta, 0x7FFFFFFF);
}

}  // namespace
