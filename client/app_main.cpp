// The program's entry: the toolkit's main() creates the kelv_app and runs it; the side
// panels are installed into the main frame when it is built.
#include "client/frame/app.h"
#include "client/frame_interfaces/frame_services.h"
#include "panels/install.h"

namespace
{
struct panel_installer
{
    panel_installer() { kelv_side_panel_installer = kelv_install_side_panels; }
} install_panels;
} // namespace

wxIMPLEMENT_APP(kelv_app);
