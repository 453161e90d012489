// The program's entry: the toolkit's main() creates the kelv_app and runs it.
#include "client/app.h"

wxIMPLEMENT_APP(kelv_app);
