// Main-window values that other parts of the recorder read.
#pragma once
#include "platform/per_channel.h"

#include <QString>
#include <cstdint>

namespace zel {

// Values of the main window that other parts of the recorder read.
struct MainWindowState {
    int interval = 10; // sampling interval in 0.1 s
    int export_period = 1; // minutes between exports
    QString state_note; // free text line of the state file, carried through unchanged
    QString language_dir;
    QString start_dir;
};

// Which channels take part.
struct ChannelSelection {
    PerChannel<uint8_t> channel_enabled = [] {
        PerChannel<uint8_t> on{0};
        on[1] = 1;
        return on;
    }();
    int selected_channel = 1;
    // Set for good by the first "Interface laden"; until then the check boxes change nothing else.
    bool interface_loaded = false;
    // Number of switched-on channels, the characteristic count of the statistics export.
    int characteristic_count = 1;
};

} // namespace zel
