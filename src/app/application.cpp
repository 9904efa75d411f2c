// Process start: creates the eight windows once, in their order, and hands them to the main window.
#include "app/application.h"

#include "app/chanels.h"
#include "chart/set_tol.h"
#include "device/rs232srv.h"
#include "device/sel_if.h"
#include "output/grid2img.h"
#include "platform/process_signals.h"
#include "ui/helper.h"
#include "ui/txt_inp.h"

#include <QCheckBox>

namespace zel {

Zel08App::Zel08App(Seams seams) : form1_(std::make_unique<TForm1>(seams)) {
    TForm1* f = form1_.get();
    windows.Form1 = f;
    // The dialogs are owned by the main window, so they close with it and stay above it.
    windows.set_toleranz = new Tset_toleranz(f->limits, f);
    windows.SelIfDlg = new TSelIfDlg(f->settings.if_name, f, &seams.prompts);
    windows.RS232SERVICE = new TRS232SERVICE(f);
    windows.Kanaele = new TKanaele(f->channels.channel_enabled, f->if_def.CNTCH, f);
    windows.txt_input = new Ttxt_input(f);
    windows.helper_form = new Thelper_form(seams.prompts, f);
    windows.grid_image = new Tgrid_image(
        [f] {
            return GridScale{f->settings.zoom_autoscale, f->limits.lower_limit[1], f->limits.upper_limit[1]};
        },
        f);
    f->set_windows(&windows);
}

Zel08App::~Zel08App() = default;

void Zel08App::end_on_termination_signals() {
    termination_ = std::make_unique<TerminationSignals>();
    TForm1* f = form1_.get();
    QObject::connect(termination_.get(), &TerminationSignals::received, f, &TForm1::end_on_signal);
}

} // namespace zel
