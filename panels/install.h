// Creates the side panels and hands them to the main frame, which owns them from then on.
#pragma once

class kelv_frame_services;

void kelv_install_side_panels(kelv_frame_services& services);
