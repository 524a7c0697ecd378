// The link log's limit on a flood of one line.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "link/LogRepeatLimit.h"

namespace q5::link {
namespace {

// One kind of line past its bucket is dropped and counted; the count is told before the kind's next line
// that passes, or with another kind's line once the flood has been quiet for a second.
TEST(LinkLogRepeatLimit, RepeatedLinesAreDroppedAndCounted) {
    LinkLogRepeatLimit limit;
    const char* garbage = "***error message format: head0:[%d]";
    const char* other = "on_login_failure.";
    const base::MonoClock::time_point t0{};
    using std::chrono::milliseconds;
    std::vector<LinkLogRepeatLimit::Dropped> told;
    size_t admitted = 0;
    for (int i = 0; i < 150; ++i)
        admitted += limit.Admit(garbage, "CTCPClientHdl::OnRecv", t0, &told);
    EXPECT_EQ(100u, admitted);
    EXPECT_TRUE(told.empty());
    // Half a token later: still dropped.
    EXPECT_FALSE(limit.Admit(garbage, "CTCPClientHdl::OnRecv", t0 + milliseconds(50), &told));
    // Another kind has its own bucket; the flood is not over yet, so nothing is told.
    EXPECT_TRUE(limit.Admit(other, "CTCPClientHdl", t0 + milliseconds(500), &told));
    EXPECT_TRUE(told.empty());
    // A second after the last dropped line the count goes out with any line.
    EXPECT_TRUE(limit.Admit(other, "CTCPClientHdl", t0 + milliseconds(1050), &told));
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(garbage, told[0].kind);
    EXPECT_EQ("CTCPClientHdl::OnRecv", told[0].location);
    EXPECT_EQ(51u, told[0].count);
    told.clear();
    // Told once only; the bucket has refilled by ten a second.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(limit.Admit(garbage, "CTCPClientHdl::OnRecv", t0 + milliseconds(1100), &told)) << i;
    EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace q5::link
