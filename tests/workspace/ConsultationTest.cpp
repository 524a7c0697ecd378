// Hold and consultation as the switch reports them: every report in every state, and the switch's
// behaviours that used to lose a caller (silence, a late hold, the colleague's hang-up, a refusal, a
// lost link), without a window.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "client/workspace/Consultation.h"

using namespace q5::workspace;

namespace {

using S = ConsultState;
using R = SwitchReport;

constexpr qint16 kLine = 3;
const QString kCustomer = QStringLiteral("13912345678");

// A machine in a state, and the request it awaits there (0 when none).
struct Reached {
    Consultation c{5000};
    int awaited = 0;
};

// Drives a fresh machine into a state the way the switch and the agent get there: a login, an
// answered call, then presses and the switch's confirmations. The consultation is with 8002.
Reached Reach(S state) {
    Reached at;
    Consultation& c = at.c;
    c.report({R::LoginOK, kLine});
    if (state == S::NoCall) {
        return at;
    }
    c.report({R::Answered, kLine, kCustomer});
    auto hold = [&] { at.awaited = c.holdPressed().awaited; };
    auto consult = [&](const QString& target) { at.awaited = c.consultPressed(target).awaited; };
    auto held = [&] { c.report({R::Held, kLine, kCustomer}); };
    switch (state) {
        case S::HoldRefused:
            hold();
            c.report({R::Error, kLine});
            break;
        case S::ConsultRefused:
            consult(QStringLiteral("8002"));
            c.report({R::Error, kLine});
            break;
        case S::HoldRequested:
            hold();
            break;
        case S::Held:
            hold();
            held();
            break;
        case S::RetrieveRequested:
            hold();
            held();
            hold();
            break;
        case S::ConsultRequested:
            consult(QStringLiteral("8002"));
            break;
        case S::Consulting:
            consult(QStringLiteral("8002"));
            held();
            break;
        case S::CancelRequested:
            consult(QStringLiteral("8002"));
            held();
            hold();
            break;
        case S::CompleteRequested:
            consult(QStringLiteral("8002"));
            held();
            consult(QString());
            break;
        default:
            break;
    }
    EXPECT_EQ(c.state(), state) << "could not reach the state";
    return at;
}

Consultation In(S state) {
    return Reach(state).c;
}

// What a report did: the state it led to, and what else came of it.
enum class Also { Nothing, OtherLeg, Refusal, DialColleague, CallReported };
struct Cell {
    S to;
    Also also = Also::Nothing;
};

// The reports, in the order of the table's columns. Expired stands for the bound of the request
// awaited passing without an answer.
struct Column {
    const char* name;
    std::function<ConsultStep(Reached&)> report;
};
ConsultStep Say(Consultation& c, R kind, qint16 line, const QString& phone, const QString& detail = {}) {
    return c.report({kind, line, phone, detail});
}
const std::vector<Column>& Columns() {
    static const std::vector<Column> columns = {
        {"loginOK", [](Reached& at) { return Say(at.c, R::LoginOK, kLine, {}); }},
        {"link lost", [](Reached& at) { return Say(at.c, R::LinkLost, 0, {}); }},
        {"customer answered", [](Reached& at) { return Say(at.c, R::Answered, kLine, kCustomer); }},
        {"8002 answered", [](Reached& at) { return Say(at.c, R::Answered, kLine, "8002"); }},
        {"dial tone", [](Reached& at) { return Say(at.c, R::Dialling, kLine, {}); }},
        {"8002 rings", [](Reached& at) { return Say(at.c, R::Ringing, kLine, "8002"); }},
        {"8002 busy", [](Reached& at) { return Say(at.c, R::Busy, kLine, "8002"); }},
        {"outside caller busy", [](Reached& at) { return Say(at.c, R::Busy, kLine, "13800138000"); }},
        {"customer hung up", [](Reached& at) { return Say(at.c, R::HungUp, kLine, kCustomer); }},
        {"8004 hung up", [](Reached& at) { return Say(at.c, R::HungUp, kLine, "8004"); }},
        {"8004 hung up on line 7", [](Reached& at) { return Say(at.c, R::HungUp, 7, "8004"); }},
        {"line idle", [](Reached& at) { return Say(at.c, R::LineIdle, kLine, kCustomer); }},
        {"line idle, nobody named", [](Reached& at) { return Say(at.c, R::LineIdle, kLine, {}); }},
        {"8004's leg idle", [](Reached& at) { return Say(at.c, R::LineIdle, kLine, "8004"); }},
        {"held", [](Reached& at) { return Say(at.c, R::Held, kLine, kCustomer); }},
        {"retrieved", [](Reached& at) { return Say(at.c, R::Retrieved, kLine, kCustomer); }},
        {"transferred", [](Reached& at) { return Say(at.c, R::Transferred, kLine, "8002"); }},
        {"transfer back", [](Reached& at) { return Say(at.c, R::TransferBack, kLine, "8002"); }},
        {"error", [](Reached& at) { return Say(at.c, R::Error, kLine, {}, "busy"); }},
        {"no answer in time", [](Reached& at) { return at.c.expired(at.awaited); }},
    };
    return columns;
}

struct Row {
    S state;
    std::vector<Cell> cells;  // one per column
};

constexpr Also o = Also::OtherLeg;
constexpr Also x = Also::Refusal;
constexpr Also d = Also::DialColleague;
constexpr Also r = Also::CallReported;

// The states by short names, for the table.
constexpr S NC = S::NoCall, TK = S::Talking, RF = S::HoldRefused, CR = S::ConsultRefused,
            HQ = S::HoldRequested, HD = S::Held, UQ = S::RetrieveRequested, CQ = S::ConsultRequested,
            CO = S::Consulting, XQ = S::CancelRequested, FQ = S::CompleteRequested;

// clang-format off
const Row kTable[] = {
    // Columns, as Columns() gives them: loginOK, link lost, customer answered, 8002 answered, dial
    // tone, 8002 rings, 8002 busy, outside caller busy, customer hung up, 8004 hung up, 8004 hung up
    // on line 7, line idle, line idle naming nobody, 8004's leg idle, held, retrieved, transferred,
    // transfer back, error, no answer in time.
    {NC, {{NC}, {NC}, {TK}, {TK}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {HD, r}, {TK, r}, {NC}, {NC}, {NC}, {NC}}},
    {TK, {{NC}, {NC}, {TK}, {TK}, {TK}, {TK}, {TK}, {TK}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {HD}, {TK}, {NC}, {TK}, {TK}, {TK}}},
    {RF, {{NC}, {NC}, {TK}, {TK}, {RF}, {RF}, {RF}, {RF}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {HD}, {RF}, {NC}, {RF}, {RF}, {RF}}},
    {CR, {{NC}, {NC}, {TK}, {TK}, {CR}, {CR}, {CR}, {CR}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {HD}, {CR}, {NC}, {CR}, {CR}, {CR}}},
    {HQ, {{NC}, {NC}, {HQ}, {HQ}, {HQ}, {HQ}, {HQ}, {HQ}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {HD}, {RF, x}, {NC}, {HQ}, {RF, x}, {RF, x}}},
    {HD, {{NC}, {NC}, {TK}, {TK}, {HD}, {HD}, {HD}, {HD}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {HD}, {TK}, {NC}, {HD}, {HD}, {HD}}},
    {UQ, {{NC}, {NC}, {UQ}, {UQ}, {UQ}, {UQ}, {UQ}, {UQ}, {NC}, {NC}, {NC}, {NC}, {NC}, {NC}, {UQ}, {TK}, {NC}, {UQ}, {HD, x}, {HD, x}}},
    {CQ, {{NC}, {NC}, {CQ}, {CQ, o}, {CQ, o}, {CQ, o}, {CQ, o}, {CQ}, {NC}, {CQ, o}, {CQ, o}, {NC}, {NC}, {CQ, o}, {CO, d}, {CR, x}, {NC}, {CQ}, {CR, x}, {CR, x}}},
    {CO, {{NC}, {NC}, {TK}, {CO, o}, {CO, o}, {CO, o}, {CO, o}, {CO}, {NC}, {CO, o}, {CO, o}, {NC}, {NC}, {CO, o}, {CO}, {TK}, {NC}, {CO}, {CO}, {CO}}},
    {XQ, {{NC}, {NC}, {TK}, {XQ, o}, {XQ, o}, {XQ, o}, {XQ, o}, {XQ}, {NC}, {XQ, o}, {XQ, o}, {NC}, {NC}, {XQ, o}, {XQ}, {TK}, {NC}, {XQ}, {CO, x}, {CO, x}}},
    {FQ, {{NC}, {NC}, {TK, x}, {FQ, o}, {FQ, o}, {FQ, o}, {FQ, o}, {FQ}, {NC}, {FQ, o}, {FQ, o}, {NC}, {NC}, {NC}, {FQ}, {TK, x}, {NC}, {CO, x}, {CO, x}, {CO, x}}},
};
// clang-format on

const char* Name(S s) {
    static const char* const names[] = {"NoCall",
                                        "Talking",
                                        "HoldRefused",
                                        "ConsultRefused",
                                        "HoldRequested",
                                        "Held",
                                        "RetrieveRequested",
                                        "ConsultRequested",
                                        "Consulting",
                                        "CancelRequested",
                                        "CompleteRequested"};
    return names[static_cast<int>(s)];
}

}  // namespace

TEST(Consultation, EveryReportInEveryState) {
    ASSERT_EQ(std::size(kTable), 11u) << "a row for each state";
    for (const Row& row : kTable) {
        ASSERT_EQ(row.cells.size(), Columns().size()) << Name(row.state);
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const Column& column = Columns()[i];
            const Cell& want = row.cells[i];
            SCOPED_TRACE(std::string(Name(row.state)) + " + " + column.name);
            Reached at = Reach(row.state);
            const Consultation& c = at.c;
            const ConsultStep step = column.report(at);
            EXPECT_EQ(Name(c.state()), std::string(Name(want.to)));
            EXPECT_EQ(step.otherLeg, want.also == Also::OtherLeg);
            EXPECT_EQ(step.refusal.has_value(), want.also == Also::Refusal);
            EXPECT_EQ(step.callReported, want.also == Also::CallReported);
            EXPECT_EQ(step.send == SwitchRequest::Dial, want.also == Also::DialColleague);
            if (want.also == Also::DialColleague) {
                EXPECT_EQ(step.phone, QStringLiteral("8002"));
            }
            // Reports never ask a second thing of the switch, and never wait for an answer themselves.
            EXPECT_TRUE(step.send == SwitchRequest::None || step.send == SwitchRequest::Dial);
            EXPECT_EQ(step.awaited, 0);
        }
    }
}

// Each press in each state: what it asks of the switch (and nothing where nothing may be asked).
TEST(Consultation, EveryPressInEveryState) {
    struct Case {
        S state;
        SwitchRequest hold;     // 保持 / 恢复 / 取消
        SwitchRequest consult;  // 咨询 8002 / 完成转移
        S afterHold, afterConsult;
    };
    const SwitchRequest no = SwitchRequest::None;
    const Case cases[] = {
        {S::NoCall, no, no, S::NoCall, S::NoCall},
        {S::Talking, SwitchRequest::Hold, SwitchRequest::CallDivert, S::HoldRequested, S::ConsultRequested},
        {S::HoldRefused, no, no, S::HoldRefused, S::HoldRefused},
        // A refused consultation leaves the hold to be asked for.
        {S::ConsultRefused, SwitchRequest::Hold, no, S::HoldRequested, S::ConsultRefused},
        {S::HoldRequested, no, no, S::HoldRequested, S::HoldRequested},
        {S::Held, SwitchRequest::UnHold, no, S::RetrieveRequested, S::Held},
        {S::RetrieveRequested, no, no, S::RetrieveRequested, S::RetrieveRequested},
        {S::ConsultRequested, no, no, S::ConsultRequested, S::ConsultRequested},
        {S::Consulting, SwitchRequest::CancelDivert, SwitchRequest::CompleteDivert, S::CancelRequested,
         S::CompleteRequested},
        {S::CancelRequested, no, no, S::CancelRequested, S::CancelRequested},
        {S::CompleteRequested, no, no, S::CompleteRequested, S::CompleteRequested},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(Name(k.state));
        Consultation byHold = In(k.state);
        const ConsultStep hold = byHold.holdPressed();
        EXPECT_EQ(hold.send, k.hold);
        EXPECT_EQ(hold.awaited != 0, k.hold != no) << "every request waits for the switch";
        EXPECT_EQ(Name(byHold.state()), std::string(Name(k.afterHold)));
        Consultation byConsult = In(k.state);
        const ConsultStep consult = byConsult.consultPressed(QStringLiteral("8002"));
        EXPECT_EQ(consult.send, k.consult);
        EXPECT_EQ(Name(byConsult.state()), std::string(Name(k.afterConsult)));
    }
    // 咨询 without an extension asks for one and sends nothing.
    Consultation c = In(S::Talking);
    const ConsultStep none = c.consultPressed(QStringLiteral("  "));
    EXPECT_TRUE(none.noTarget);
    EXPECT_EQ(none.send, SwitchRequest::None);
    EXPECT_EQ(c.state(), S::Talking);
}

// The colleague's leg as the switch reports it, and whether the consultation can be handed over.
TEST(Consultation, ColleaguesLegIsShownAndDecidesTheHandOver) {
    struct Step {
        R kind;
        QString phone;
        ColleagueLeg leg;
        QString shown;
        bool canComplete;
    };
    const Step steps[] = {
        {R::Dialling, {}, ColleagueLeg::Dialling, "8002", true},
        {R::Ringing, "8002", ColleagueLeg::Ringing, "8002", true},
        {R::Answered, "8002", ColleagueLeg::Talking, "8002", true},
        // Picked up elsewhere: the switch names the leg, and that is the extension shown.
        {R::Answered, "8004", ColleagueLeg::Talking, "8004", true},
        {R::Busy, "8004", ColleagueLeg::Busy, "8004", false},
        {R::HungUp, "8004", ColleagueLeg::Gone, "8004", false},
    };
    Consultation c = In(S::Consulting);
    EXPECT_EQ(c.colleague(), QStringLiteral("8002"));
    for (const Step& s : steps) {
        SCOPED_TRACE(ColleagueLegText(s.leg).toStdString());
        const ConsultStep step = c.report({s.kind, kLine, s.phone});
        EXPECT_TRUE(step.otherLeg);
        EXPECT_EQ(c.state(), S::Consulting);
        EXPECT_EQ(c.leg(), s.leg);
        EXPECT_EQ(c.colleague(), s.shown);
        EXPECT_EQ(c.canComplete(), s.canComplete);
    }
    EXPECT_EQ(c.consultPressed({}).send, SwitchRequest::None) << "nobody to hand over to";
    // With the colleague gone the customer still waits on hold, and 取消 brings the customer back.
    EXPECT_TRUE(c.holdsCustomer());
    EXPECT_EQ(c.holdPressed().send, SwitchRequest::CancelDivert);
    c.report({R::Retrieved, kLine, kCustomer});
    EXPECT_EQ(c.state(), S::Talking);
}

// A consultation the switch never confirms is given up after the bound; the switch's hold that
// comes later (as for a hold made at the desk phone) holds the customer and dials nobody.
TEST(Consultation, AGivenUpConsultationIsNeverDialledLater) {
    Consultation c = In(S::Talking);
    const ConsultStep asked = c.consultPressed(QStringLiteral("8002"));
    ASSERT_EQ(asked.send, SwitchRequest::CallDivert);
    EXPECT_EQ(c.answerMs(), 5000);
    const ConsultStep late = c.expired(asked.awaited);
    EXPECT_EQ(late.refusal, QStringLiteral("咨询失败，交换机没有应答"));
    EXPECT_EQ(c.state(), S::ConsultRefused);
    EXPECT_EQ(c.consultPressed(QStringLiteral("8002")).send, SwitchRequest::None) << "not asked again";
    EXPECT_EQ(c.expired(asked.awaited).refusal, std::nullopt) << "given up once";
    const ConsultStep held = c.report({R::Held, kLine, kCustomer});
    EXPECT_EQ(held.send, SwitchRequest::None);
    EXPECT_EQ(c.state(), S::Held);
    // An old bound passing in a new request leaves the new one waiting.
    const ConsultStep retrieve = c.holdPressed();
    EXPECT_EQ(c.expired(asked.awaited).refusal, std::nullopt);
    EXPECT_EQ(c.state(), S::RetrieveRequested);
    EXPECT_EQ(c.expired(retrieve.awaited).refusal, QStringLiteral("恢复失败，交换机没有应答"));
    EXPECT_EQ(c.state(), S::Held);
}

// A refused hold is told once and asks nothing more until the call's state changes.
TEST(Consultation, ARefusedHoldAsksNothingMoreUntilTheStateChanges) {
    struct Case {
        const char* name;
        std::function<ConsultStep(Consultation&, int)> refuse;
        QString told;
    };
    const Case cases[] = {
        {"silence", [](Consultation& c, int awaited) { return c.expired(awaited); },
         QStringLiteral("保持失败，交换机没有应答")},
        {"error",
         [](Consultation& c, int) {
             return c.report({R::Error, kLine, {}, QStringLiteral("no hold")});
         },
         QStringLiteral("保持失败，交换机拒绝了请求：no hold")},
        {"not held",
         [](Consultation& c, int) {
             return c.report({R::Retrieved, kLine, kCustomer});
         },
         QStringLiteral("保持失败，交换机拒绝了请求")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Consultation c = In(S::Talking);
        const ConsultStep asked = c.holdPressed();
        EXPECT_EQ(k.refuse(c, asked.awaited).refusal, k.told);
        EXPECT_EQ(c.holdPressed().send, SwitchRequest::None);
        EXPECT_EQ(c.consultPressed(QStringLiteral("8002")).send, SwitchRequest::None);
        EXPECT_FALSE(c.blocksBlindTransfer()) << "the call is still the agent's";
        c.report({R::Answered, kLine, QStringLiteral("13800138000")});  // the next call
        EXPECT_EQ(c.holdPressed().send, SwitchRequest::Hold);
    }
}

// After a lost link the switch's reports are the truth: a customer it reports held is held here,
// with the buttons to get the customer back, and the customer of a consultation the link left
// behind is in that consultation again (取消 and 完成转移 reach the switch's consultation); a
// repeated report changes nothing.
TEST(Consultation, AfterANewLoginTheSwitchsHoldReportIsTheTruth) {
    struct Case {
        S before, after;
        SwitchRequest hold, consult;  // what 保持/恢复/取消 and 咨询/完成转移 ask then
    };
    const Case cases[] = {
        {S::Held, S::Held, SwitchRequest::UnHold, SwitchRequest::None},
        {S::RetrieveRequested, S::Held, SwitchRequest::UnHold, SwitchRequest::None},
        {S::Consulting, S::Consulting, SwitchRequest::CancelDivert, SwitchRequest::CompleteDivert},
        {S::CancelRequested, S::Consulting, SwitchRequest::CancelDivert, SwitchRequest::CompleteDivert},
        {S::CompleteRequested, S::Consulting, SwitchRequest::CancelDivert, SwitchRequest::CompleteDivert},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(Name(k.before));
        for (bool byHold : {true, false}) {
            Consultation c = In(k.before);
            if (k.after == S::Consulting) {
                c.report({R::Answered, kLine, "8002"});  // the colleague answers
            }
            c.report({R::LinkLost});
            EXPECT_EQ(c.state(), S::NoCall);
            c.report({R::LoginOK, kLine});
            EXPECT_EQ(c.state(), S::NoCall);
            const ConsultStep reported = c.report({R::Held, kLine, QStringLiteral("0") + kCustomer});
            EXPECT_TRUE(reported.callReported);
            EXPECT_EQ(reported.send, SwitchRequest::None) << "nobody is dialled";
            EXPECT_TRUE(c.customer().endsWith(kCustomer)) << c.customer().toStdString();
            EXPECT_EQ(Name(c.state()), std::string(Name(k.after)));
            EXPECT_FALSE(c.report({R::Held, kLine, kCustomer}).callReported);
            if (k.after == S::Consulting) {
                EXPECT_EQ(c.colleague(), QStringLiteral("8002"));
                EXPECT_EQ(c.leg(), ColleagueLeg::Talking);
                // The colleague's leg, reported afterwards, is the colleague's still.
                EXPECT_TRUE(c.report({R::Answered, kLine, "8002"}).otherLeg);
            }
            const ConsultStep press = byHold ? c.holdPressed() : c.consultPressed({});
            EXPECT_EQ(press.send, byHold ? k.hold : k.consult);
        }
    }
    // The first report after the new login that is not that customer held forgets the consultation.
    Consultation c = In(S::Consulting);
    c.report({R::LinkLost});
    c.report({R::LoginOK, kLine});
    c.report({R::Answered, kLine, QStringLiteral("13800138000")});
    c.report({R::Held, kLine, QStringLiteral("13800138000")});
    EXPECT_EQ(c.state(), S::Held);
    c.report({R::LinkLost});
    c.report({R::LoginOK, kLine});
    c.report({R::Held, kLine, kCustomer});
    EXPECT_EQ(c.state(), S::Held) << "a held customer of no consultation";
    // A hold report that names nobody is the consultation's customer's too.
    Consultation unnamed = In(S::Consulting);
    unnamed.report({R::LinkLost});
    unnamed.report({R::LoginOK, kLine});
    EXPECT_TRUE(unnamed.report({R::Held, kLine, {}}).callReported);
    EXPECT_EQ(unnamed.state(), S::Consulting);
    EXPECT_EQ(unnamed.customer(), kCustomer);
}

// Only the agent's talking call may go out by a blind transfer.
TEST(Consultation, BlindTransferWaitsWhileTheCustomerIsHeld) {
    for (S s : {S::NoCall, S::Talking, S::HoldRefused, S::ConsultRefused}) {
        EXPECT_FALSE(In(s).blocksBlindTransfer()) << Name(s);
    }
    for (S s : {S::HoldRequested, S::Held, S::RetrieveRequested, S::ConsultRequested, S::Consulting,
                S::CancelRequested, S::CompleteRequested}) {
        EXPECT_TRUE(In(s).blocksBlindTransfer()) << Name(s);
    }
    Consultation c = In(S::Talking);
    c.callLeft();
    EXPECT_EQ(c.state(), S::NoCall);
}

TEST(Consultation, RefusalTexts) {
    struct Case {
        SwitchRequest request;
        bool answered;
        QString detail, text;
    };
    const Case cases[] = {
        {SwitchRequest::Hold, false, {}, QStringLiteral("保持失败，交换机没有应答")},
        {SwitchRequest::UnHold, true, {}, QStringLiteral("恢复失败，交换机拒绝了请求")},
        {SwitchRequest::CallDivert, true, QStringLiteral(" 线路忙 "),
         QStringLiteral("咨询失败，交换机拒绝了请求：线路忙")},
        {SwitchRequest::CancelDivert, false, {}, QStringLiteral("取消咨询失败，交换机没有应答")},
        {SwitchRequest::CompleteDivert, true, {}, QStringLiteral("完成转移失败，交换机拒绝了请求")},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(RefusalText(k.request, k.answered, k.detail), k.text);
    }
}
