#pragma once
// Whether the platform shows frames on the display. The runner opens the
// display and turns this on; unit tests that drive forms directly leave it
// off, so that drawing only fills the frame buffer and nothing opens a window.

namespace Osp { namespace Ui {

void setDisplayOpen(bool open);
bool displayOpen();
// Presents the frame buffer when the display is open, with any message box
// that is up laid over it; otherwise only counts the frame.
void presentScreen();

}}  // namespace Osp::Ui
