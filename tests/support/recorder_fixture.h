// A whole recorder started in a scratch folder whose serial ports lead nowhere.
#pragma once
#include "app/application.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <memory>

namespace zel::test {

class RecorderTest : public testing::Test {
protected:
    ScratchDir dir;
    ScriptedPrompts prompts;
    FakeClock clock;
    std::unique_ptr<Zel08App> app;

    // zel08.ini keeps what the test wrote there and gains a [Ports] section mapping COM1..COM16 to a path that
    // does not exist, so should the start-up tick run it finds no real device. With stop_startup the tick is
    // stopped before it fires.
    TForm1& start_recorder(bool stop_startup = true);
};

} // namespace zel::test
