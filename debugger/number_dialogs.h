// The debugger's two small modal dialogs: one asks for a hexadecimal
// address (keys G and M), the other for a decimal count (key T). The menu's
// view shows them; headless, no dialog can be shown and each is cancelled.
#pragma once

#include <cstdint>
#include <string>

enum class NumberDialogKind { Address, NopCount };

// What a dialog shows: its caption, the label before the edit field.
struct NumberDialogText {
    const char* caption;
    const char* label;
};
NumberDialogText NumberDialogTexts(NumberDialogKind kind);

// Shows a dialog and returns the edit field's text: true for OK (or Enter),
// false for Cancel (or Escape).
class NumberDialogRunner {
public:
    virtual ~NumberDialogRunner() = default;
    virtual bool Run(NumberDialogKind kind, std::string& text) = 0;
};
// Null while no view can show the dialogs: every Ask is then cancelled.
extern NumberDialogRunner* g_numberDialogRunner;

// The number each dialog parsed; 0 when it opens.
extern int32_t g_addressDialogValue;
extern int32_t g_nopCountDialogValue;

// Longest text an edit field gives back.
constexpr size_t NumberFieldCapacity = 255;

namespace AddressDialog {
// Runs the dialog; on OK stores the parsed address into `destination` and
// returns true; on Cancel leaves it alone and returns false.
bool Ask(int32_t& destination);
// Hexadecimal, an optional 0x prefix, either case, leading blanks skipped;
// parsing stops at the first other character; a text that begins with no
// number gives 0; a number past 32 bits gives 0xFFFFFFFF.
int32_t Parse(const std::string& text);
}  // namespace AddressDialog

namespace NopCountDialog {
bool Ask(int32_t& destination);
// Decimal with an optional sign, leading blanks skipped; parsing stops at the
// first other character; no number gives 0; a number beyond the 32-bit range
// gives the nearest end of it.
int32_t Parse(const std::string& text);
}  // namespace NopCountDialog
