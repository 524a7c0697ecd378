// The interface and record tables hang together: ids and names are unique, every record row
// fires events that exist with as many values as the event has parameters.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "control/EventRecord.h"
#include "control/RecordTable.h"
#include "control/TypeLibrary.h"

namespace telvane {
namespace {

// Cross-checks the constant tables that describe the control's interfaces, its methods and the
// records that fire events, without running a control. The tables refer to each other by dispatch
// identifier and by name, so a change in one that is not matched in another fails here.
TEST(ControlTables, DispatchIdsAndNamesAreUniquePerInterface) {
    for (const com::InterfaceInfo* info : {&DispatchInterface(), &EventInterface()}) {
        std::set<com::DISPID> ids;
        std::set<std::string> names;
        for (const com::MemberInfo& m : info->members) {
            // insert reports false in second when the value was already in the set.
            EXPECT_TRUE(ids.insert(m.id).second) << info->name << " repeats DISPID " << m.id;
            EXPECT_TRUE(names.insert(m.name).second) << info->name << " repeats " << m.name;
        }
    }
    EXPECT_EQ(EventInterface().members.size(), 85u);
    EXPECT_EQ(PropertyRows().size(), 12u);
    // Methods 13 to 101 and the about box.
    EXPECT_EQ(MethodRows().size(), 90u);
    EXPECT_NE(DispatchInterface().FindMember(com::DISPID_ABOUTBOX), nullptr);
}

TEST(ControlTables, EveryRecordRowFiresKnownEventsWithAllTheirParameters) {
    for (const RecordRow& row : RecordRows()) {
        // Message 0 and an empty emit list go together: a row has both or neither.
        EXPECT_EQ(row.message == 0, row.emits.empty()) << "type " << int(row.type);
        if (row.message != 0) {
            EXPECT_GE(row.message, kFirstEventMessage);
            EXPECT_LE(row.message, kLastEventMessage);
        }
        for (const EmitRow& emit : row.emits) {
            const com::MemberInfo* event = EventInterface().FindMember(emit.dispid);
            // The check is fatal because the next lines read through the pointer.
            ASSERT_NE(event, nullptr) << emit.event;
            EXPECT_EQ(event->name, emit.event);
            EXPECT_EQ(emit.args.size(), event->params.size())
                << "type " << int(row.type) << " " << emit.event;
        }
    }
}

TEST(ControlTables, RoutingKindsFollowTheDispatchIdRanges) {
    for (const MethodRow& m : MethodRows()) {
        // The about box has to be picked out first: its standard identifier is negative and would
        // otherwise pass the "<= 49" test as Gated. Identifiers 50 to 53 are GatedValue, and those
        // from 54 up are Direct.
        const Routing expected = m.dispid == 13 || m.dispid == 14 || m.dispid == com::DISPID_ABOUTBOX
                                     ? Routing::Own
                                 : m.dispid <= 49 ? Routing::Gated
                                 : m.dispid <= 53 ? Routing::GatedValue
                                                  : Routing::Direct;
        EXPECT_EQ(m.routing, expected) << m.name;
    }
}

}  // namespace
}  // namespace telvane
