// Calls and messages handed from workers to the main thread.
#include "framework/ui/notice_window.h"
#include "framework/system/process.h"
#include "framework/ui/window_form.h"
#include "tests/framework/ui/ui_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
TEST(NoticeWindowTest, PostedWorkerMessagesArriveOnTheMainThreadInOrder)
{
    WindowForm form;
    ASSERT_TRUE(form.CreateFormWindow());
    std::vector<intptr_t> received;
    bool allOnMainThread = true;
    // The handler appends the lParam of each message 2022 with wParam 0 in the order it arrives.
    // It clears allOnMainThread if any message is handled off the main thread. received is only
    // written here.
    form.AnyMessage.Bind([&](WindowControl&, uint32_t message, intptr_t wParam, intptr_t lParam) -> int64_t {
        allOnMainThread = allOnMainThread && IsMainThread();
        if (message == 2022 && wParam == 0)
            received.push_back(lParam);
        return 0;
    });
    // The worker posts 200 messages whose lParam runs from 0 to 199, so in-order arrival leaves
    // received[i] equal to i.
    std::thread worker([&form] {
        for (int i = 0; i < 200; ++i)
            form.PostControlMessage(2022, 0, i);
    });
    // Joining first means all 200 posts are queued before the wait, and they are delivered while
    // WaitUntil runs on the main thread.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 200; }));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(received[i], i);
    EXPECT_TRUE(allOnMainThread);
}

TEST(NoticeWindowTest, MessagesForAWindowGoneMeanwhileAreDropped)
{
    auto form = std::make_unique<WindowForm>();
    ASSERT_TRUE(form->CreateFormWindow());
    int received = 0;
    form->AnyMessage.Bind([&](WindowControl&, uint32_t, intptr_t, intptr_t) -> int64_t { return ++received; });
    form->PostControlMessage(2022, 0, 1);
    // The message posted just before is still queued when the window is destroyed, so its delivery
    // must find the window gone.
    form->DestroyFormWindow();
    bool marker = false;
    // The marker is posted after the message and relies on in-order delivery: once it has run, the
    // earlier message has had its turn.
    PostToMainThread([&] { marker = true; });
    ASSERT_TRUE(WaitUntil([&] { return marker; }));
    EXPECT_EQ(received, 0);
    // A message posted after the window is destroyed, followed by deleting the form itself, must
    // also reach no handler.
    form->PostControlMessage(2022, 0, 2);
    form.reset();
    marker = false;
    PostToMainThread([&] { marker = true; });
    ASSERT_TRUE(WaitUntil([&] { return marker; }));
    EXPECT_EQ(received, 0);
}

TEST(NoticeWindowTest, SynchronousCallFromAWorkerReturnsItsValue)
{
    int64_t result = 0;
    bool ranOnMainThread = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = CallOnMainThread([&] {
            ranOnMainThread = IsMainThread();
            return int64_t{41} + 1;
        });
        done = true;
    });
    // The main thread keeps its loop running while the worker waits.
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(ranOnMainThread);
    EXPECT_EQ(CallOnMainThread([] { return int64_t{7}; }), 7); // on the main thread: at once
}
} // namespace
