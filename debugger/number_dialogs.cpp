/*
 * Both Ask functions share one path: the installed runner supplies text, which is cut to capacity,
 * parsed and stored in the dialog's global and the caller's destination.
 */
#include "debugger/number_dialogs.h"

#include <cstdlib>

NumberDialogRunner* g_numberDialogRunner = nullptr;
int32_t g_addressDialogValue = 0;
int32_t g_nopCountDialogValue = 0;

NumberDialogText NumberDialogTexts(NumberDialogKind kind) {
    if (kind == NumberDialogKind::Address) return {"Set Memory Address", "Address "};
    return {"NOP to reach (decimal)", "Nb NOPS:"};
}

namespace {

bool Run(NumberDialogKind kind, int32_t& value, int32_t (*parse)(const std::string&), int32_t& destination) {
    // Cleared before the runner is checked, so a cancel leaves 0 here while destination keeps its
    // old value.
    value = 0;
    std::string text;
    if (g_numberDialogRunner == nullptr || !g_numberDialogRunner->Run(kind, text)) return false;
    if (text.size() > NumberFieldCapacity) text.resize(NumberFieldCapacity);
    value = parse(text);
    destination = value;
    return true;
}

}  // namespace

namespace AddressDialog {

bool Ask(int32_t& destination) { return Run(NumberDialogKind::Address, g_addressDialogValue, Parse, destination); }

int32_t Parse(const std::string& text) {
    // strtoull saturates where an unchecked scan would overflow; a sign
    // negates as the scan's own rule does.
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 16);
    // A negated number wraps to the top of the 64-bit range and keeps its low half: -10 gives
    // 0xFFFFFFF0, while 123456789 falls between the bounds and becomes 0xFFFFFFFF.
    return static_cast<int32_t>(v > 0xFFFFFFFFull && v < 0xFFFFFFFF00000000ull ? 0xFFFFFFFFu
                                                                               : static_cast<uint32_t>(v));
}

}  // namespace AddressDialog

namespace NopCountDialog {

bool Ask(int32_t& destination) { return Run(NumberDialogKind::NopCount, g_nopCountDialogValue, Parse, destination); }

int32_t Parse(const std::string& text) {
    // Longer numbers saturate at 64 bits, so the clamps below still catch them; 3000000000 gives
    // 2147483647.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace NopCountDialog
