// The SIP back-end on Qt's event loop as q5 hosts it (QtHostLoop on the UI thread of a
// QCoreApplication), with a customer's baresip: a call rings and is answered by the agent or by
// itself, and baresip killed in a call is started again. The ThreadSanitizer build runs these:
// the agent's supervisor, its timers and the host loop meet here.
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "client/platform/QtHostLoop.h"
#include "tests/sip/SipHostFixture.h"

namespace {

using hosted::test::I2;
using q5sip::test::TextArg;
using namespace std::chrono_literals;

QCoreApplication& Application() {
    static int argc = 1;
    static char name[] = "SipQtHostTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

class SipQtHostTest : public q5sip::test::SipHostFixture {
  protected:
    void SetUp() override {
        Application();
        loop_ = std::make_unique<q5::QtHostLoop>(&context_);
        ASSERT_NO_FATAL_FAILURE(SipHostFixture::SetUp());
        customer_ = &AddPeer("13800001111", "Zhang San");
        StartHost("Domain=127.0.0.1:" + std::to_string(customer_->Port()) +
                  "\r\nAutoAnswerSeconds=" + std::to_string(autoAnswerSeconds_) + "\r\n");
        ASSERT_NO_FATAL_FAILURE(LogIn("8001", "Secr3tPw"));
    }
    void TearDown() override {
        SipHostFixture::TearDown();
        loop_->Shutdown();
    }

    hosted::test::ForeignLoop HostLoop() override {
        return {loop_.get(), [](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
                    // The tick wakes the wait when nothing else comes.
                    QTimer tick;
                    tick.start(10);
                    QElapsedTimer elapsed;
                    elapsed.start();
                    while (!done() && elapsed.elapsed() < timeout.count())
                        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                    return done();
                }};
    }

    int autoAnswerSeconds_ = 0;  // before SetUp
    QObject context_;
    std::unique_ptr<q5::QtHostLoop> loop_;
    q5sip::test::SipPeer* customer_ = nullptr;
};

TEST_F(SipQtHostTest, ACallRingsIsAnsweredAndEndsOnTheUiThread) {
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        ASSERT_NO_FATAL_FAILURE(CallsAgent(*customer_, AgentUri(), "13800001111", "Zhang San"));
        host_->Call("cmdOffHook", {I2(1)});
        auto connected = WaitEvent("connected");
        ASSERT_TRUE(connected);
        EXPECT_EQ(connected->thread, std::this_thread::get_id());
        host_->Call("cmdCallHold", {I2(1)});
        ASSERT_TRUE(WaitEvent("HoldDataUpdate"));
        customer_->Send("hangup");
        EXPECT_TRUE(WaitEvent("idle"));
    }
}

class SipQtHostAutoAnswerTest : public SipQtHostTest {
  protected:
    void SetUp() override {
        autoAnswerSeconds_ = 1;
        SipQtHostTest::SetUp();
    }
};

// The auto-answer's timer thread posts to the host loop.
TEST_F(SipQtHostAutoAnswerTest, ARingingCallIsAnsweredByItself) {
    ASSERT_NO_FATAL_FAILURE(CallsAgent(*customer_, AgentUri(), "13800001111", "Zhang San"));
    ASSERT_TRUE(WaitEvent("connected"));
    customer_->Send("hangup");
    EXPECT_TRUE(WaitEvent("idle"));
}

TEST_F(SipQtHostTest, BaresipKilledInACallIsStartedAgainAndTheCallSaidLost) {
    ASSERT_NO_FATAL_FAILURE(CallsAgent(*customer_, AgentUri(), "13800001111", "Zhang San"));
    host_->Call("cmdOffHook", {I2(1)});
    ASSERT_TRUE(WaitEvent("connected"));
    const int pid = AgentPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitEvent("sockError"));
    ASSERT_TRUE(WaitEvent("loginOK", 30s));
    auto lost = WaitEvent("lineError");
    ASSERT_TRUE(lost);
    EXPECT_EQ(TextArg(*lost, 4), "13800001111");
    customer_->Send("hangup");
    ASSERT_NO_FATAL_FAILURE(CallsAgent(*customer_, AgentUri(), "13800001111", "Zhang San"));
    host_->Call("cmdOnHook", {I2(1)});
    EXPECT_TRUE(WaitEvent("idle"));
}

}  // namespace
