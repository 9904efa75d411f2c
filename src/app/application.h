// The application object: creates the recorder's windows once and ends them together.
#pragma once
#include "app/unit1.h"

#include <memory>

namespace zel {

class Tset_toleranz;
class TSelIfDlg;
class TRS232SERVICE;
class TKanaele;
class Ttxt_input;
class Thelper_form;
class Tgrid_image;
class TerminationSignals;

// The eight windows, each created once at start in this order and living until the end.
struct Zel08Windows {
    TForm1* Form1 = nullptr;
    Tset_toleranz* set_toleranz = nullptr;
    TSelIfDlg* SelIfDlg = nullptr;
    TRS232SERVICE* RS232SERVICE = nullptr;
    TKanaele* Kanaele = nullptr;
    Ttxt_input* txt_input = nullptr;
    Thelper_form* helper_form = nullptr;
    Tgrid_image* grid_image = nullptr;
};

// Process start: creates the windows in their order. Destroying it destroys the main window, which writes
// the state file once more.
class Zel08App {
public:
    explicit Zel08App(Seams seams);
    ~Zel08App();
    Zel08App(const Zel08App&) = delete;
    Zel08App& operator=(const Zel08App&) = delete;

    Zel08Windows windows;
    TForm1& form() { return *windows.Form1; }

    // From here on SIGTERM, SIGHUP and SIGINT end a running recording as unticking "&Record" does (each file
    // gets its closing line), then close the main window as its close box does (the state file is written).
    void end_on_termination_signals();

private:
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TerminationSignals> termination_;
};

} // namespace zel
