/*
 * Takes a ConnectionPoint through its life: a sink is advised for a cookie, events are fired to
 * it, and the cookie is handed back to Unadvise. Most sinks write to a log on the test's own
 * stack, and the test reads order and arguments from it once Fire has returned. Other tests change
 * the sink list from inside a running sink or from a second thread. The last two reach a point
 * through its container with EventConnection, and call a sink's Invoke directly with no point
 * between.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "component/ConnectionPoint.h"
#include "component/EventSink.h"

namespace {

using namespace com;

constexpr IID kEvents = MakeGuid("{A0A0A0A0-B1B1-C2C2-D3D3-E4E4E4E4E4E4}");
// Differs from kEvents in the last digit alone, so a lookup has to compare the whole id to tell
// them apart.
constexpr IID kOtherEvents = MakeGuid("{A0A0A0A0-B1B1-C2C2-D3D3-E4E4E4E4E4E5}");

// Describes one event, 6. Any other id has no member here, which the last test uses to see what a
// sink is told about an unknown event.
const InterfaceInfo kEventInfo{
    kEvents,
    "_DEvents",
    kInterfaceSource,
    "",
    {{6, "calledRing", MemberKind::Method, {{"ID", VT_I2}, {"assPhone", VT_BSTR}}}}};

// One delivered event. The arguments are copied into a vector because a sink gets them as a span,
// which owns nothing and may dangle once the call is over.
struct Heard {
    std::string sink;
    DISPID id;
    std::vector<Variant> args;
};

// Makes a sink that appends to the log under the given name. The name is captured by value because
// the lambda outlives this function's parameter; the log is captured as a pointer and must outlive
// the sink.
ComPtr<IDispatch> Recorder(std::vector<Heard>* log, std::string name) {
    return MakeEventSink(&kEventInfo,
                         [log, name](DISPID id, const MemberInfo*, std::span<const Variant> args) {
                             log->push_back({name, id, {args.begin(), args.end()}});
                             return S_OK;
                         });
}

TEST(ComponentConnectionPoint, FiresToEverySinkInAdviseOrderUntilUnadvised) {
    ComPtr<ConnectionPoint> point = ConnectionPoint::Create(kEvents);
    std::vector<Heard> log;
    uint32_t a = 0, b = 0;
    // The temporary ComPtr dies at the end of this statement, so from here on the sink lives by
    // the reference the point took in Advise.
    ASSERT_EQ(point->Advise(Recorder(&log, "a").Get(), &a), S_OK);
    ASSERT_EQ(point->Advise(Recorder(&log, "b").Get(), &b), S_OK);
    // Zero has to stay free to mean "no connection": a refused Advise writes it, and a later test
    // takes a zero cookie as "not advised yet".
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);

    point->Fire(6, {Variant(int16_t{1}), Variant("13800138000")});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].sink, "a");
    EXPECT_EQ(log[1].sink, "b");
    EXPECT_EQ(log[1].id, 6);
    EXPECT_EQ(log[1].args, (std::vector<Variant>{Variant(int16_t{1}), Variant("13800138000")}));

    EXPECT_EQ(point->Unadvise(a), S_OK);
    // A cookie is good for one Unadvise. A spent cookie and a number that was not handed out get
    // the same status.
    EXPECT_EQ(point->Unadvise(a), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    log.clear();
    point->Fire(6, {Variant(int16_t{2}), Variant("")});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].sink, "b");

    IID iid;
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, kEvents);
    // Starts at 7 so that the zero below proves the refused Advise wrote to it.
    uint32_t cookie = 7;
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(cookie, 0u);
}

TEST(ComponentConnectionPoint, SinksMayUnadviseThemselvesOrOthersWhileAnEventGoesRound) {
    ComPtr<ConnectionPoint> point = ConnectionPoint::Create(kEvents);
    std::vector<std::string> heard;
    // The sink below captures these by reference because it is made before Advise fills them in;
    // by value it would hold three zeros.
    uint32_t first = 0, second = 0, third = 0;
    // The first sink drops itself and the third, and releases its own last reference on the way.
    ComPtr<IDispatch> selfRemoving =
        MakeEventSink(nullptr, [&](DISPID, const MemberInfo*, std::span<const Variant>) {
            heard.push_back("first");
            // This drops the list's reference to the sink that is running, yet the lambda still
            // reads its captures on the next line. Fire must therefore hold its own reference
            // until the call returns.
            point->Unadvise(first);
            point->Unadvise(third);
            return S_OK;
        });
    ASSERT_EQ(point->Advise(selfRemoving.Get(), &first), S_OK);
    selfRemoving.Reset();  // the point holds the only reference now
    auto named = [&heard](const char* name) {
        // Copies the pointer, not the text; the names passed are string literals, which last for
        // the whole program.
        return MakeEventSink(nullptr, [&heard, name](DISPID, const MemberInfo*, std::span<const Variant>) {
            heard.push_back(name);
            return S_OK;
        });
    };
    ASSERT_EQ(point->Advise(named("second").Get(), &second), S_OK);
    ASSERT_EQ(point->Advise(named("third").Get(), &third), S_OK);

    point->Fire(1, {});
    // "third" was in the list when the event started and is still skipped. So a copy of the list
    // taken at the start is not enough: Fire must also see that a sink is still advised before
    // calling it.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(point->SinkCount(), 1u);
    heard.clear();
    point->Fire(1, {});
    EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
}

TEST(ComponentConnectionPoint, ASinkAdvisedDuringAnEventHearsOnlyTheNextOne) {
    ComPtr<ConnectionPoint> point = ConnectionPoint::Create(kEvents);
    std::vector<Heard> log;
    ComPtr<IDispatch> late = Recorder(&log, "late");
    uint32_t lateCookie = 0, adder = 0;
    ASSERT_EQ(point->Advise(MakeEventSink(nullptr,
                                          [&](DISPID, const MemberInfo*, std::span<const Variant>) {
                                              // Without this check the second event would advise
                                              // the sink again. The first Fire sets the cookie,
                                              // the second finds it non-zero and leaves it.
                                              if (!lateCookie)
                                                  point->Advise(late.Get(), &lateCookie);
                                              return S_OK;
                                          })
                                .Get(),
                            &adder),
              S_OK);
    point->Fire(6, {Variant(int16_t{1}), Variant("x")});
    // The late sink was already in the list before Fire returned, so a round covers just the sinks
    // present at its start.
    EXPECT_TRUE(log.empty());
    point->Fire(6, {Variant(int16_t{2}), Variant("y")});
    ASSERT_EQ(log.size(), 1u);
    // The value 2 shows that this is the second event and not the first one delivered late.
    EXPECT_EQ(log[0].args[0], Variant(int16_t{2}));
}

TEST(ComponentConnectionPoint, AFailingOrThrowingSinkDoesNotStopTheOthers) {
    ComPtr<ConnectionPoint> point = ConnectionPoint::Create(kEvents);
    std::vector<Heard> log;
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(MakeEventSink(nullptr,
                                          [](DISPID, const MemberInfo*, std::span<const Variant>) -> HRESULT {
                                              // The lambda spells out HRESULT because a body that
                                              // only throws would deduce void.
                                              throw std::runtime_error("sink bug");
                                          })
                                .Get(),
                            &cookie),
              S_OK);
    ASSERT_EQ(point->Advise(MakeEventSink(nullptr, [](DISPID, const MemberInfo*,
                                                      std::span<const Variant>) { return E_FAIL; })
                                .Get(),
                            &cookie),
              S_OK);
    // Advised last, so an event reaches it only if Fire got past both the exception and the
    // failure status.
    ASSERT_EQ(point->Advise(Recorder(&log, "last").Get(), &cookie), S_OK);
    point->Fire(6, {Variant(int16_t{1}), Variant("p")});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].sink, "last");
}

TEST(ComponentConnectionPoint, FiringFromManyThreadsWhileSinksComeAndGoIsSafe) {
    ComPtr<ConnectionPoint> point = ConnectionPoint::Create(kEvents);
    // Atomic because four firing threads may be inside the sink at once.
    std::atomic<int> calls{0};
    ComPtr<IDispatch> sink =
        MakeEventSink(nullptr, [&calls](DISPID, const MemberInfo*, std::span<const Variant>) {
            calls.fetch_add(1);
            return S_OK;
        });
    uint32_t steady = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &steady), S_OK);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            uint32_t c = 0;
            // The same sink is advised a second time, so an event fired in this window may be
            // counted twice. That is why the count below has a lower bound and no exact value.
            point->Advise(sink.Get(), &c);
            point->Unadvise(c);
        }
    });
    std::vector<std::thread> firers;
    for (int t = 0; t < 4; ++t) {
        firers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                point->Fire(6, {Variant(int16_t{1}), Variant("p")});
        });
    }
    // The firing threads are joined before stop is set, so the list keeps changing for as long as
    // events are fired.
    for (auto& f : firers)
        f.join();
    stop = true;
    churn.join();
    EXPECT_GE(calls.load(), 4 * 2000) << "the steady sink hears every event";
    // Each pass of the churn loop gives back the cookie it took, so after the join the steady
    // connection is the one left.
    EXPECT_EQ(point->SinkCount(), 1u);
}

// A container with one point, as a class embeds it.
class Source final : public Object<IConnectionPointContainer> {
  public:
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override {
        return ConnectionPoint::Find({point.Get()}, iid, out);
    }
    // Public so that the test can fire and count on the point itself while EventConnection goes
    // through the container.
    ComPtr<ConnectionPoint> point = ConnectionPoint::Create(kEvents);
};

TEST(ComponentConnectionPoint, EventConnectionAdvisesAndUnadvisesThroughTheContainer) {
    ComPtr<Source> source = MakeObject<Source>();
    std::vector<Heard> log;
    {
        // The inner block matters: leaving it destroys the connection, and that alone takes
        // SinkCount from 1 back to 0.
        EventConnection connection;
        ASSERT_EQ(connection.Connect(source.Get(), kEvents, Recorder(&log, "host").Get()), S_OK);
        EXPECT_TRUE(connection.IsConnected());
        EXPECT_EQ(source->point->SinkCount(), 1u);
        source->point->Fire(6, {Variant(int16_t{3}), Variant("z")});
        EventConnection wrong;
        EXPECT_EQ(wrong.Connect(source.Get(), kOtherEvents, Recorder(&log, "x").Get()),
                  CONNECT_E_NOCONNECTION);
        EXPECT_FALSE(wrong.IsConnected());
    }
    EXPECT_EQ(source->point->SinkCount(), 0u);
    EXPECT_EQ(log.size(), 1u);
}

TEST(ComponentConnectionPoint, EventSinkHandsOverTheEventsDescription) {
    const MemberInfo* seen = nullptr;
    DISPID seenId = 0;
    ComPtr<IDispatch> sink =
        MakeEventSink(&kEventInfo, [&](DISPID id, const MemberInfo* m, std::span<const Variant>) {
            seenId = id;
            seen = m;
            return S_OK;
        });
    Variant args[] = {Variant(int16_t{1}), Variant("p")};
    ASSERT_EQ(sink->Invoke(6, DISPATCH_METHOD, args, nullptr), S_OK);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->name, "calledRing");
    EXPECT_EQ(seen->params[1].name, "assPhone");
    // An id outside the description still reaches the handler and still returns S_OK, but with a
    // null member. A handler must test the pointer before it reads a name from it.
    ASSERT_EQ(sink->Invoke(77, DISPATCH_METHOD, {}, nullptr), S_OK);
    EXPECT_EQ(seenId, 77);
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(sink->GetTypeInfo(), &kEventInfo);
}

}  // namespace
