// The timed set-up sequence when one of its own steps cancels it or starts another one.
#include "device/setup_sequence.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zel;

namespace {

// Collects the text of each step acted on and the name of each finished callback that ran.
struct StepLog {
    QStringList acted;
    QStringList done;
};

// Builds an action that records each step's text and then passes the text to on_send, if one is
// given. run is held by reference, so the log must outlive the sequence that calls the action.
SetupAction recorder_of(StepLog& run, const std::function<void(const QString&)>& on_send = {}) {
    return [&run, on_send](const SetupStep& s) {
        run.acted.append(s.text);
        if (on_send) on_send(s.text);
    };
}

TEST(SetupSequence, AStepThatCancelsOrRestartsEndsTheOlderRun) {
    struct Case {
        const char* name;
        // What the step "A" does to the sequence it runs in.
        std::function<void(SetupSequence&, StepLog&)> on_a;
        QStringList acted_at_once;
        int pending_wait; // -1: not running
        QStringList acted_after_the_waits;
        QStringList done;
    };
    // Cancel: only A runs and no finished callback fires. Restart: the second plan's X runs at
    // once, its 5 ms wait replaces the older 10 ms, and only the second callback fires, so B and C
    // are never acted. Nothing: A and B run, then after the wait C, then "first".
    const Case cases[] = {
        {"cancel in a step", [](SetupSequence& q, StepLog&) { q.cancel(); }, {"A"}, -1, {"A"}, {}},
        {"restart in a step",
         [](SetupSequence& q, StepLog& run) {
             q.start(SetupPlan().send("X").wait(5).send("Y"), recorder_of(run), [&run] { run.done.append("second"); });
         },
         {"A", "X"},
         5,
         {"A", "X", "Y"},
         {"second"}},
        {"nothing in the step", [](SetupSequence&, StepLog&) {}, {"A", "B"}, 10, {"A", "B", "C"}, {"first"}},
    };
    for (const Case& c : cases) {
        SetupSequence q;
        StepLog run;
        const SetupPlan plan = SetupPlan().send("A").send("B").wait(10).send("C");
        q.start(plan,
                recorder_of(run,
                            [&](const QString& t) {
                                // The hook runs inside the sequence's own step call, which is the
                                // re-entrant case under test.
                                if (t == u"A") c.on_a(q, run);
                            }),
                [&run] { run.done.append("first"); });
        EXPECT_EQ(run.acted, c.acted_at_once) << c.name;
        EXPECT_EQ(q.pending_wait_ms(), c.pending_wait) << c.name;
        // Fires each pending wait until the sequence stops; in the cancel case the loop does not
        // run at all.
        while (q.running())
            q.fire();
        EXPECT_EQ(run.acted, c.acted_after_the_waits) << c.name;
        EXPECT_EQ(run.done, c.done) << c.name;
    }
}

} // namespace
