// The start-up failure message of the keyboard subsystem.
//
// STAND-IN: the host has no message box layer yet; this writes the text and
// caption to stderr. Forward it to the host's warning box when there is one.
#pragma once

namespace KeyboardServices {

// A message box with a warning icon on the host.
void ShowWarning(const char* text, const char* caption);

}  // namespace KeyboardServices
