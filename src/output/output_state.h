// State the output functions share with the main window: the comment-loaded flag and the range selection.
#pragma once

namespace zel {

struct OutputState {
    bool comment_loaded = false; // a load found a ".txt" file; cleared by "Löschen"
    int selection_start = 0;
    int selection_end = 0;
    // Off: the report always goes to a PDF file, so that no test can reach a real printer.
    bool use_default_printer = true;
};

} // namespace zel
