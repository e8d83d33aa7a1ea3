#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "demo/FrameQueue.h"

namespace OrvaDemo {
namespace {

Picture Made(int64_t index, uint64_t generation) {
    Picture picture;
    picture.index = index;
    picture.generation = generation;
    return picture;
}

TEST(FrameQueue, HandsOutPicturesInOrderAndEndsAfterFinish) {
    FrameQueue queue(4);
    ASSERT_TRUE(queue.Push(Made(0, 0)));
    ASSERT_TRUE(queue.Push(Made(1, 0)));
    queue.Finish();
    Picture picture;
    ASSERT_EQ(queue.Pop(&picture, std::chrono::milliseconds(0)), FrameQueue::PopResult::Picture);
    EXPECT_EQ(picture.index, 0);
    ASSERT_EQ(queue.Pop(&picture, std::chrono::milliseconds(0)), FrameQueue::PopResult::Picture);
    EXPECT_EQ(picture.index, 1);
    EXPECT_EQ(queue.Pop(&picture, std::chrono::milliseconds(0)), FrameQueue::PopResult::Finished);
}

// A picture converted before a flush (a device reset) and pushed after it is
// of the old device: it is dropped and counted, never handed out.
TEST(FrameQueue, DropsPicturesOfAnOlderGenerationThanTheFlush) {
    FrameQueue queue(4);
    const uint64_t before = queue.Generation();
    ASSERT_TRUE(queue.Push(Made(0, before)));
    EXPECT_EQ(queue.Flush(), 1u);
    EXPECT_NE(queue.Generation(), before);
    EXPECT_TRUE(queue.Push(Made(1, before)));
    EXPECT_EQ(queue.StaleDropped(), 1u);
    int64_t index = -1;
    EXPECT_FALSE(queue.PeekIndex(&index));
    ASSERT_TRUE(queue.Push(Made(2, queue.Generation())));
    Picture picture;
    ASSERT_EQ(queue.Pop(&picture, std::chrono::milliseconds(0)), FrameQueue::PopResult::Picture);
    EXPECT_EQ(picture.index, 2);
    EXPECT_EQ(queue.StaleDropped(), 1u);
}

// The usual case: the producer waits on a full queue with a picture it
// converted before the reset; the flush frees room, and that picture must
// not take it.
TEST(FrameQueue, APushWaitingOnAFullQueueAcrossAFlushIsDropped) {
    FrameQueue queue(1);
    const uint64_t before = queue.Generation();
    ASSERT_TRUE(queue.Push(Made(0, before)));
    bool pushed = false;
    std::thread producer([&] { pushed = queue.Push(Made(1, before)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(queue.Flush(), 1u);
    producer.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(queue.StaleDropped(), 1u);
    Picture picture;
    EXPECT_EQ(queue.Pop(&picture, std::chrono::milliseconds(0)), FrameQueue::PopResult::Empty);
}

TEST(FrameQueue, StopReleasesAWaitingProducer) {
    FrameQueue queue(1);
    ASSERT_TRUE(queue.Push(Made(0, 0)));
    bool pushed = true;
    std::thread producer([&] { pushed = queue.Push(Made(1, 0)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.Stop();
    producer.join();
    EXPECT_FALSE(pushed);
}

}  // namespace
}  // namespace OrvaDemo
