// Service 0x4109: posted events, keys before events, idle events and the quiet hook, the
// final call.
#include <gtest/gtest.h>

#include <vector>

#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"
#include "sysmgr/sysmgr.h"

namespace {

struct HostLog {
    int quiet_calls = 0;
    int pump_calls = 0;
    std::vector<uint16_t> keys_to_type; // typed by the quiet hook, one per call
};
HostLog host_log;

void quiet_hook(int milliseconds) {
    EXPECT_GT(milliseconds, 0);
    host_log.quiet_calls++;
    if (!host_log.keys_to_type.empty()) {
        palmtop_type_key(host_log.keys_to_type.front());
        host_log.keys_to_type.erase(host_log.keys_to_type.begin());
    }
}

void pump_hook() {
    host_log.pump_calls++;
}

class Events : public ::testing::Test {
  protected:
    void SetUp() override {
        system_manager_reset();
        screen_reset();
        host_log = HostLog{};
        PalmtopHost host;
        host.quiet = quiet_hook;
        host.pump = pump_hook;
        palmtop_set_host(host);
    }
    void TearDown() override { palmtop_set_host({}); }

    EventRecord next() {
        EventRecord record{};
        sm_get_event(&record);
        return record;
    }
};

TEST_F(Events, PostedEventsComeInOrderAfterWaitingKeys) {
    palmtop_post_event(EVENT_SUSPEND);
    palmtop_post_event(EVENT_RESUME);
    palmtop_post_event(6); // kinds the program ignores still arrive
    palmtop_post_event(EVENT_CLOSE);
    palmtop_post_event(EVENT_NONE); // cannot be posted
    palmtop_post_event(EVENT_KEY);
    palmtop_type_key(0x1E61);
    EXPECT_EQ(next().kind, EVENT_KEY);
    EXPECT_EQ(next().kind, EVENT_SUSPEND);
    EXPECT_EQ(next().kind, EVENT_RESUME);
    EXPECT_EQ(next().kind, 6);
    EXPECT_EQ(next().kind, EVENT_CLOSE);
    EXPECT_EQ(next().kind, EVENT_NONE);
    EXPECT_EQ(palmtop_pending_events(), 0);
}

TEST_F(Events, QuietHookRunsOnlyAfterSeveralUnchangedIdleEvents) {
    for (int i = 1; i <= 2; i++) {
        EXPECT_EQ(next().kind, EVENT_NONE);
        EXPECT_EQ(palmtop_quiet_count(), i);
    }
    EXPECT_EQ(host_log.quiet_calls, 0); // idle events come at once at first
    EXPECT_EQ(next().kind, EVENT_NONE);
    EXPECT_EQ(host_log.quiet_calls, 1);
    EXPECT_EQ(next().kind, EVENT_NONE);
    EXPECT_EQ(host_log.quiet_calls, 2);

    // A change of the screen starts the run again.
    screen_fill(0, 0, 8, 8, 1);
    EXPECT_EQ(next().kind, EVENT_NONE);
    EXPECT_EQ(palmtop_quiet_count(), 0);
    EXPECT_EQ(host_log.quiet_calls, 2);
}

TEST_F(Events, KeyFedByTheQuietHookIsDeliveredAtOnce) {
    host_log.keys_to_type = {0x3B00};
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(next().kind, EVENT_NONE);
    EventRecord record = next();
    EXPECT_EQ(host_log.quiet_calls, 1);
    EXPECT_EQ(record.kind, EVENT_KEY);
    EXPECT_EQ(record.key, 0x3B00);
    EXPECT_EQ(palmtop_quiet_count(), 0);
    // A key also ends a run of idle events.
    EXPECT_EQ(next().kind, EVENT_NONE);
    EXPECT_EQ(palmtop_quiet_count(), 1);
}

TEST_F(Events, WithoutAQuietHookIdleEventsNeverBlock) {
    palmtop_set_host({});
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(next().kind, EVENT_NONE);
    EXPECT_EQ(palmtop_quiet_count(), 10);
}

TEST_F(Events, FinalCallIsRecordedAndDeliversNothing) {
    palmtop_type_key(0x1E61);
    EventRecord record{};
    record.request = 2;
    sm_get_event(&record);
    EXPECT_EQ(record.kind, EVENT_NONE);
    EXPECT_EQ(application_log().final_call, 1);
    EXPECT_EQ(sm_key_waiting(), 0x61); // the key was not taken
}

TEST_F(Events, PumpIsCalledWhileTheProgramWorks) {
    // The pump is rate-limited by wall time, so only its first call is certain.
    next();
    EXPECT_EQ(host_log.pump_calls, 1);
}

} // namespace
