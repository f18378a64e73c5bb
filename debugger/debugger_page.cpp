// The debugger page: its state, its drawing into text runs, its keys, its
// mouse handling, stepping and the start of a debug run.
#include "debugger/debugger_page.h"

#include <cstdio>
#include <cstring>

#include "cpu/cpu.h"
#include "debugger/disassembler.h"
#include "debugger/number_dialogs.h"
#include "debugger/stop_settings.h"
#include "floppy/fdc.h"
#include "machine/app.h"
#include "machine/scheduler.h"
#include "ui/main_window.h"
#include "ui/menu_panel.h"
#include "ui/osd.h"
#include "video/display.h"

// Entry k is the control id of the check box that belongs to g_breakOnIrq[k]. The ids do not run
// in the order of the flags, so both the constructor and Command must pair them through this
// table.
const int g_breakOnIrqControls[8] = {1175, 1176, 1171, 1172, 1173, 1174, 1177, 1178};

int32_t g_debuggerPane = PaneDisassembly;
// The disassembly view covers the addresses from start up to, but not including, end. The end
// depends on the lengths of the decoded instructions, so UpdateViewEnd has to run after a change
// of start. Both begin at 0, an empty range, which makes the first FollowPc start the view at the
// PC.
int32_t g_disasmViewStart = 0;
int32_t g_disasmViewEnd = 0;
int32_t g_memoryViewStart = 0;
int32_t g_memoryCaret = 0;
// False while the next hex digit goes to the high half of the caret's byte, true while it goes to
// the low half.
bool g_memoryLowNibble = false;

namespace {

constexpr int DisasmRows = 16;
constexpr int DisasmTextColumns = 44;
constexpr int MemoryRows = 16;
constexpr int MemoryRowBytes = 8;
constexpr int MemoryBytes = MemoryRows * MemoryRowBytes;
constexpr int MemoryHexX = 64;
constexpr int MemoryHexStep = 24;
constexpr int MemoryCharX = 264;
constexpr int BreakpointMarginWidth = 64;

// Addresses move and compare in 32 bits with wrap-around, never overflowing.
int32_t Moved(int32_t v, int32_t by) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(by));
}
// The signed distance from one address to the other, which stays right across the 32-bit wrap.
int32_t Offset(int32_t a, int32_t from) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(from));
}

// The format must take exactly one unsigned value. Text beyond 31 characters is cut.
std::string Format(const char* format, uint32_t a) {
    char text[32];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// Five items of memory at an address, each after a blank: an odd address
// starts with its byte, the rest are words.
std::string MemoryAt(uint32_t a) {
    std::string text;
    for (int i = 0; i < 5; ++i) {
        if (a & 1) {
            // The 68000 is big-endian, so an odd byte is the low half of the word one below it.
            // From 0x1001 the items are the byte at 0x1001 and the words at 0x1002, 0x1004, 0x1006
            // and 0x1008.
            text += Format(" %02X", Cpu::DebugReadWord(a - 1) & 0xFF);
            a += 1;
        } else {
            text += Format(" %04X", Cpu::DebugReadWord(a) & 0xFFFF);
            a += 2;
        }
    }
    return text;
}

bool IsBreakpoint(uint32_t address) {
    // The count is a shared global; limiting it to the capacity keeps the loop inside the array.
    const int32_t count = g_breakpointCount < BreakpointCapacity ? g_breakpointCount : BreakpointCapacity;
    for (int32_t i = 0; i < count; ++i)
        if (static_cast<uint32_t>(g_breakpoints[i]) == address) return true;
    return false;
}

// The pane rectangles' sizes: what their contents need, at least the
// controls' own sizes, so nothing drawn is cut off.
constexpr int RegistersWidth = 405, RegistersHeight = 12 * PaneRowHeight;
constexpr int DisassemblyWidth = 427, DisassemblyHeight = 260;
constexpr int MemoryWidth = 337, MemoryHeight = 260;

const char* const kTitleTexts[3] = {"  Registers :  ", "  Disassemlbly :  ", "  Memory Dump :  "};

}  // namespace

// ---- pane images -------------------------------------------------------

void PaneImage::Clear() {
    runs.clear();
    discs.clear();
    ++serial;
}

// A run at the same place with the same length is replaced, so a rewritten byte does not pile up
// runs. Text of another length at that place is added as a new run and is painted over the old
// one.
void PaneImage::Put(int x, int y, const std::string& text, uint32_t fg, uint32_t bg) {
    for (TextRun& r : runs)
        if (r.x == x && r.y == y && r.text.size() == text.size()) {
            r.text = text;
            r.fg = fg;
            r.bg = bg;
            ++serial;
            return;
        }
    runs.push_back({x, y, text, fg, bg});
    ++serial;
}

// Rebuilds one text row from the runs that begin exactly on it. Gaps are filled with blanks, later
// runs overwrite earlier ones and trailing blanks are dropped.
std::string PaneImage::Row(int row) const {
    std::string line;
    for (const TextRun& r : runs) {
        if (r.y != row * PaneRowHeight) continue;
        const size_t column = static_cast<size_t>(r.x / PaneCharWidth);
        if (line.size() < column + r.text.size()) line.resize(column + r.text.size(), ' ');
        line.replace(column, r.text.size(), r.text);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The last match wins, as later runs are painted on top. The result is null where there is no
// text, and it points into the run list, so it must not be kept across a Clear or Put.
const TextRun* PaneImage::RunAt(int x, int y) const {
    const TextRun* found = nullptr;
    for (const TextRun& r : runs)
        if (y >= r.y && y < r.y + PaneRowHeight && x >= r.x &&
            x < r.x + static_cast<int>(r.text.size()) * PaneCharWidth)
            found = &r;
    return found;
}

// The buffer must hold width times height pixels, row by row. Painting goes from the background
// through the runs in their order to the discs, so a breakpoint disc lies above the text. The
// caret is not painted here.
void RenderPane(const PaneImage& pane, uint32_t* pixels) {
    const int w = pane.width, h = pane.height;
    for (int i = 0; i < w * h; ++i) pixels[i] = DebuggerColour::Back;
    // Clipping is done for each pixel, so runs and discs may reach past the pane's edges.
    auto plot = [&](int x, int y, uint32_t c) {
        if (x >= 0 && x < w && y >= 0 && y < h) pixels[y * w + x] = c;
    };
    for (const TextRun& r : pane.runs) {
        for (size_t i = 0; i < r.text.size(); ++i) {
            const int cx = r.x + static_cast<int>(i) * PaneCharWidth;
            for (int y = 0; y < PaneRowHeight; ++y)
                for (int x = 0; x < PaneCharWidth; ++x) plot(cx + x, r.y + y, r.bg);
            const unsigned char ch = static_cast<unsigned char>(r.text[i]);
            for (int y = 0; y < 8; ++y) {
                uint8_t bits;
                // The font begins at the blank, character 32, so this range test also keeps the
                // glyph index between 0 and 94.
                if (ch >= 32 && ch <= 126)
                    bits = g_osdFont[ch - 32][y];
                else  // no glyph: an outlined box
                    bits = y == 1 || y == 6 ? 0x7E : y > 1 && y < 6 ? 0x42 : 0x00;
                // The top bit of a font byte is the leftmost pixel. The eight glyph rows sit 4
                // pixels below the top of the cell.
                for (int x = 0; x < 8; ++x)
                    if (bits & (0x80 >> x)) plot(cx + x, r.y + 4 + y, r.fg);
            }
        }
    }
    for (const PaneImage::Disc& d : pane.discs) {
        // An ellipse inside the box, with a one-pixel outline.
        const double cx = (d.left + d.right - 1) / 2.0, cy = (d.top + d.bottom - 1) / 2.0;
        const double rx = (d.right - d.left) / 2.0, ry = (d.bottom - d.top) / 2.0;
        for (int y = d.top; y < d.bottom; ++y)
            for (int x = d.left; x < d.right; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                const double q = dx * dx + dy * dy;
                if (q > 1.0) continue;
                // A pixel inside the ellipse but outside one with radii smaller by 1 belongs to
                // the outline. For a box from 51 to 61 the centre is 55.5 and the radius 5: x = 51
                // on the middle line gives 0.9 in the outer test and 1.125 in the inner one, so it
                // is outline. Both radii must be larger than 1.
                const double ix = (x - cx) / (rx - 1), iy = (y - cy) / (ry - 1);
                plot(x, y, ix * ix + iy * iy > 1.0 ? DebuggerColour::DiscOutline : DebuggerColour::Disc);
            }
    }
}

namespace DebuggerKey {

// Keys are PC keyboard scan codes, not characters. The top row runs from 1 to 9 with 0 after it,
// hence the separate test: 0x02 gives 1, 0x0A gives 9 and 0x0B gives 0. Keys that are no hex digit
// give -1.
int DigitValue(int key) {
    if (key >= 0x02 && key <= 0x0A) return key - 0x01;  // 1-9
    if (key == 0x0B) return 0;
    switch (key) {
        case 0x1E: return 10;  // A
        case 0x30: return 11;  // B
        case 0x2E: return 12;  // C
        case 0x20: return 13;  // D
        case 0x12: return 14;  // E
        case 0x21: return 15;  // F
        case 0x52: return 0;   // keypad
        case 0x4F: return 1;
        case 0x50: return 2;
        case 0x51: return 3;
        case 0x4B: return 4;
        case 0x4C: return 5;
        case 0x4D: return 6;
        case 0x47: return 7;
        case 0x48: return 8;
        case 0x49: return 9;
        default: return -1;
    }
}

}  // namespace DebuggerKey

// ---- the page ----------------------------------------------------------

Rect DebuggerPage::PaneRect(int id) {
    // Positions are scaled from dialog units while sizes are in pixels, because the pane contents
    // are drawn at fixed pixel places. An id that is no pane gives an empty rectangle.
    switch (id) {
        case DebuggerId::Registers:
            return {PageRect.x + DluX(5), PageRect.y + DluY(20), RegistersWidth, RegistersHeight};
        case DebuggerId::Disassembly:
            return {PageRect.x + DluX(5), PageRect.y + DluY(155), DisassemblyWidth, DisassemblyHeight};
        case DebuggerId::Memory: return {PageRect.x + DluX(300), PageRect.y + DluY(155), MemoryWidth, MemoryHeight};
        default: return {};
    }
}

// The index must be 0 to 2, in the order of the title texts. The width follows from the text's
// length, so the highlight of an active title ends with its text.
Rect DebuggerPage::TitleRect(int index) {
    static const int places[3][2] = {{0, 10}, {0, 145}, {295, 145}};
    return {PageRect.x + DluX(places[index][0]), PageRect.y + DluY(places[index][1]),
            static_cast<int>(std::strlen(kTitleTexts[index])) * PaneCharWidth, PaneRowHeight};
}

DebuggerPage::DebuggerPage() {
    using namespace DebuggerId;
    // The two headings run up to the next one.
    controls.Add(0, ControlKind::Label, "  Breakpoints :  ", 295, 10, 65, 8);
    controls.Add(BreakpointList, ControlKind::List, "", 300, 20, 50, 110);
    controls.Add(Clear, ControlKind::Button, "Clear", 300, 130, 50, 10);
    controls.Add(0, ControlKind::Label, "Break on Irq :", 360, 10, 50, 8);
    static const char* const boxes[8] = {"Timer A", "Timer B", "Timer C", "Timer D", "VBL", "HBL", "ACIA", "FDC"};
    for (int i = 0; i < 8; ++i) controls.Add(FirstIrqBox + i, ControlKind::CheckBox, boxes[i], 360, 20 + 10 * i);
    // The menu's font is wider than the dialog font these places were made
    // for: this heading makes room for "Break on Irq :".
    controls.Add(0, ControlKind::Label, "WD1772 :", 430, 10);
    controls.Add(0, ControlKind::Label, "DMA :", 410, 65);
    // Right-aligned labels, ending where the values begin.
    struct RightLabel {
        const char* text;
        int y;
    };
    static const RightLabel labels[] = {{"Track :", 20},   {"Sector :", 30},     {"Data :", 40},
                                        {"Command :", 50}, {"Direction :", 76},  {"Address :", 86},
                                        {"Enabled :", 95}, {"Block Size :", 105}};
    for (const RightLabel& l : labels) {
        Control& c = controls.Add(0, ControlKind::Label, l.text, 415, l.y);
        // The label's width is known once Add has made it, so its place is set afterwards: the
        // right edge goes to 453, two units before the value texts at 455.
        c.rect.x = PageRect.x + DluX(453) - c.rect.w;
    }
    static const int texts[8][2] = {{Track, 20},        {Sector, 30},     {Data, 40},       {CommandText, 50},
                                    {DmaDirection, 76}, {DmaAddress, 86}, {DmaEnabled, 95}, {BlockSize, 105}};
    for (const auto& t : texts) controls.Add(t[0], ControlKind::Text, "", 455, t[1], 75, 8);

    registers.width = RegistersWidth;
    registers.height = RegistersHeight;
    disassembly.width = DisassemblyWidth;
    disassembly.height = DisassemblyHeight;
    memory.width = MemoryWidth;
    memory.height = MemoryHeight;
    for (int i = 0; i < 3; ++i) {
        titles[i].width = TitleRect(i).w;
        titles[i].height = PaneRowHeight;
    }

    // The view addresses are globals and outlive a page, so a new page keeps the old view if the
    // PC still starts one of its rows.
    FollowPc();
    const int32_t count = g_breakpointCount < BreakpointCapacity ? g_breakpointCount : BreakpointCapacity;
    // This list must match g_breakpoints index for index, because ToggleBreakpoint removes from
    // both with the same index.
    for (int32_t i = 0; i < count; ++i)
        breakpointLines.push_back(Format("%06X", static_cast<uint32_t>(g_breakpoints[i]) & 0xFFFFFF));
    for (int k = 0; k < 8; ++k) controls[g_breakOnIrqControls[k]].checked = g_breakOnIrq[k] != 0;
    memory.caretShown = true;
    Redraw();
}

void DebuggerPage::Redraw() {
    DrawPaneTitles();
    DrawRegisters();
    DrawDisassembly();
    DrawMemoryDump();
    DrawFdcState();
}

void DebuggerPage::DrawPaneTitles() {
    for (int i = 0; i < 3; ++i) {
        // The register pane takes no keys, so its title is never highlighted.
        const bool active = (i == 1 && g_debuggerPane == PaneDisassembly) || (i == 2 && g_debuggerPane == PaneMemory);
        titles[i].Clear();
        titles[i].Put(0, 0, kTitleTexts[i], DebuggerColour::Text,
                      active ? DebuggerColour::ActiveTitle : DebuggerColour::Back);
    }
}

void DebuggerPage::DrawRegisters() {
    using namespace DebuggerColour;
    PaneImage& p = registers;
    p.Clear();
    char text[32];
    for (int n = 0; n < 8; ++n) {
        const int y = n * PaneRowHeight;
        std::snprintf(text, sizeof text, "D%d %08X", n, g_cpu.d[n]);
        p.Put(0, y, text, Text, Back);
        std::snprintf(text, sizeof text, "A%d %08X", n, g_cpu.a[n]);
        p.Put(104, y, text, Text, Back);
        p.Put(200, y, MemoryAt(g_cpu.a[n]), Text, Back);
    }
    p.Put(0, 8 * PaneRowHeight, Format("SR %04X", g_cpu.sr), Text, Back);
    // This is the stack pointer that is not in A7 at the moment, shown with its memory like the
    // address registers.
    p.Put(104, 8 * PaneRowHeight, Format("A7'%08X", g_cpu.otherStackPointer), Text, Back);
    p.Put(200, 8 * PaneRowHeight, MemoryAt(g_cpu.otherStackPointer), Text, Back);
    // The position in the string is the bit number in SR, and blanks are skipped. Counting down
    // from bit 15 the row reads T S X N Z V C; with SR = 0x2004 the S and Z are in the text
    // colour. The interrupt mask in bits 8 to 10 shows only in the hex value.
    static const char letters[] = "CVZNX        S T";  // by bit number
    int x = 24;
    for (int bit = 15; bit >= 0; --bit) {
        if (letters[bit] == ' ') continue;
        p.Put(x, 9 * PaneRowHeight, std::string(1, letters[bit]), (g_cpu.sr >> bit) & 1 ? Text : FlagClear, Back);
        x += PaneCharWidth;
    }
    p.Put(104, 9 * PaneRowHeight, Format("PC %08X", g_cpu.pc), Text, Back);
    p.Put(104, 10 * PaneRowHeight, Format("CS %08X", static_cast<uint32_t>(g_cpu.odometer)), Text, Back);
    // The ST's video address counter is three byte registers at odd addresses, so each is the low
    // half of the word read one below it.
    std::snprintf(text, sizeof text, "Video:%02X%02X%02X", Cpu::DebugReadWord(0xFF8204) & 0xFF,
                  Cpu::DebugReadWord(0xFF8206) & 0xFF, Cpu::DebugReadWord(0xFF8208) & 0xFF);
    p.Put(104, 11 * PaneRowHeight, text, Text, Back);
}

void DebuggerPage::DrawDisassembly() {
    using namespace DebuggerColour;
    PaneImage& p = disassembly;
    p.Clear();
    // The disassembler keeps a current address that each DisassembleNext moves past one
    // instruction. A row's address must therefore be taken before its text is decoded.
    Disassembler::SetAddress(g_disasmViewStart);
    for (int row = 0; row < DisasmRows; ++row) {
        const int y = row * PaneRowHeight;
        const uint32_t a = static_cast<uint32_t>(Disassembler::GetAddress());
        const bool atPc = a == g_cpu.pc;
        const uint32_t fg = atPc ? PcText : Text, bg = atPc ? PcBack : Back;
        p.Put(0, y, Format("%06X  ", a & 0xFFFFFF), fg, bg);
        std::string line = Disassembler::DisassembleNext();
        // Every line is made exactly 44 characters long, so the bar on the PC's row has one width
        // whatever the instruction and a longer line is cut.
        line.resize(DisasmTextColumns, ' ');
        p.Put(64, y, line, fg, bg);
        // The disc spans x 51 to 60, inside the 64-pixel margin that OnMouse accepts for toggling
        // and clear of the six address digits.
        if (IsBreakpoint(a & 0xFFFFFF)) p.discs.push_back({51, y + 2, 61, y + 12});
    }
}

void DebuggerPage::DrawMemoryDump() {
    using namespace DebuggerColour;
    PaneImage& p = memory;
    p.Clear();
    uint32_t a = static_cast<uint32_t>(g_memoryViewStart);
    for (int row = 0; row < MemoryRows; ++row) {
        const int y = row * PaneRowHeight;
        p.Put(0, y, Format("%06X", a & 0xFFFFFF), Text, Back);
        for (int k = 0; k < MemoryRowBytes; ++k, ++a) {
            const uint8_t b = PeekByte(static_cast<int32_t>(a));
            p.Put(MemoryHexX + MemoryHexStep * k, y, Format("%02X", b), Text, Back);
            // The compare is signed, so bytes from 0x80 up count as negative and show as a dot, as
            // do those below 0x20.
            p.Put(MemoryCharX + PaneCharWidth * k, y, std::string(1, static_cast<int8_t>(b) < 0x20 ? '.' : char(b)),
                  Text, Back);
        }
    }
    // The caret's place comes from its distance to the view's start. At distance 19 it is in row
    // 2, column 3, so x is 64 + 3 * 24 = 136.
    const int32_t o = Offset(g_memoryCaret, g_memoryViewStart);
    p.caretX = MemoryHexX + MemoryHexStep * (o & 7);
    p.caretY = PaneRowHeight * (o / 8);
    p.caretShown = true;
}

void DebuggerPage::DrawFdcState() {
    using namespace DebuggerId;
    char text[16];
    auto number = [&](int id, int32_t v) {
        std::snprintf(text, sizeof text, "%d", v);
        controls[id].text = text;
    };
    number(Track, g_fdc.track);
    number(Sector, g_fdc.sector);
    number(Data, g_fdc.data);
    number(BlockSize, g_fdc.sectorCount);
    controls[DmaDirection].text = g_fdc.dmaWrite != 0 ? "Write" : "Read";
    controls[DmaAddress].text = Format("%08X", static_cast<uint32_t>(g_fdc.dmaAddress));
    // The controller's flag is stored the other way round, so nonzero shows as "No".
    controls[DmaEnabled].text = g_fdc.dmaDisabled != 0 ? "No" : "Yes";
}

// Memory can be read only as words here: an even address takes the high byte of its word, an odd
// one the low byte of the word before it.
uint8_t DebuggerPage::PeekByte(int32_t address) {
    const uint32_t a = static_cast<uint32_t>(address);
    if (a & 1) return static_cast<uint8_t>(Cpu::DebugReadWord(a - 1));
    return static_cast<uint8_t>(Cpu::DebugReadWord(a) >> 8);
}

// While the PC starts one of the visible rows the view stays put, so stepping moves the highlight
// and not the text. Otherwise the view is made to start at the PC.
void DebuggerPage::FollowPc() {
    const int32_t pc = static_cast<int32_t>(g_cpu.pc);
    if (pc >= g_disasmViewStart && pc < g_disasmViewEnd) {
        // Inside the view but in the middle of a row decoded from another
        // start (a jump into it, or data taken for code): the instruction
        // about to run would not be shown, so the view starts at the PC.
        Disassembler::SetAddress(g_disasmViewStart);
        // This decodes the same 16 rows that DrawDisassembly would show, so a match means that the
        // PC's row really appears.
        for (int i = 0; i < DisasmRows; ++i) {
            if (Disassembler::GetAddress() == pc) return;
            Disassembler::DisassembleNext();
        }
    }
    g_disasmViewStart = pc;
    UpdateViewEnd();
}

void DebuggerPage::UpdateViewEnd() {
    Disassembler::SetAddress(g_disasmViewStart);
    for (int i = 0; i < DisasmRows; ++i) Disassembler::DisassembleNext();
    g_disasmViewEnd = Disassembler::GetAddress();
}

// Instructions differ in length and cannot be decoded backwards, so this tries starts 2, 4 and up
// to 40 bytes back and decodes forward from each. The first start whose instructions end exactly
// at s wins, and the last one decoded is the row before. If the word at s - 2 decodes past s but
// the one at s - 4 is a 4-byte instruction, the result is s - 4. When no start fits, the view
// moves by one word.
int32_t DebuggerPage::StepBack(int32_t s) {
    for (int k = 1; k <= 20; ++k) {
        int32_t a = static_cast<int32_t>(static_cast<uint32_t>(s) - 2u * k), last = a;
        while (a < s) {
            last = a;
            a = Disassembler::DisassembleAt(a);
        }
        if (a == s) return last;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(s) - 2u);
}

void DebuggerPage::ToggleBreakpoint(int32_t address) {
    int32_t count = g_breakpointCount < BreakpointCapacity ? g_breakpointCount : BreakpointCapacity;
    for (int32_t i = 0; i < count; ++i) {
        if (g_breakpoints[i] != address) continue;
        // The visible line goes together with the address, and the later addresses close up, so
        // both lists keep the same order.
        if (static_cast<size_t>(i) < breakpointLines.size()) breakpointLines.erase(breakpointLines.begin() + i);
        for (int32_t j = i; j + 1 < count; ++j) g_breakpoints[j] = g_breakpoints[j + 1];
        g_breakpointCount = count - 1;
        return;
    }
    // With the table full, a new breakpoint is silently ignored.
    if (count >= BreakpointCapacity) return;
    g_breakpoints[count] = address;
    g_breakpointCount = count + 1;
    breakpointLines.push_back(Format("%06X", static_cast<uint32_t>(address) & 0xFFFFFF));
}

void DebuggerPage::Command(int id, bool checked) {
    if (id == DebuggerId::Clear) {
        breakpointLines.clear();
        // Dropping the count is enough: entries at or beyond it are not looked at.
        g_breakpointCount = 0;
    } else if (id >= DebuggerId::FirstIrqBox && id <= DebuggerId::LastIrqBox) {
        controls[id].checked = checked;
        // All eight flags are read back from their boxes, through the table that pairs each flag
        // with its control.
        for (int k = 0; k < 8; ++k) g_breakOnIrq[k] = controls[g_breakOnIrqControls[k]].checked ? 1 : 0;
    }
    Redraw();
}

void DebuggerPage::StartDebugRun(int32_t runTo) {
    Display3D::Clear(true);
    // The target is stored and the menu closed before the run state changes, so the run starts
    // with both in place. F5 and T pass -1 here, F7 an instruction's address.
    g_runToAddress = runTo;
    ShowMenuPage(MenuClosed);
    App::SetRunState(RunState::DebugRunning);
}

void DebuggerPage::Step() {
    // When the scheduler returns 0, this step goes to a pending interrupt and executes no
    // instruction. In both cases the view is moved before the redraw, so the new PC is visible.
    const int32_t n = EventScheduler::Next();
    if (n == 0)
        Cpu::TakePendingInterrupt();
    else
        Cpu::Execute(4);  // one instruction; a failure shows in the registers
    FollowPc();
    Redraw();
}

// Keys for the whole page are tried first and the rest go to the active pane. G, M and T are not
// hex digits, so they take nothing away from typing into the memory dump.
void DebuggerPage::OnKeyDown(int key) {
    using namespace DebuggerKey;
    switch (key) {
        case Tab:
            // The switch relies on the two pane values being 0 and 1.
            g_debuggerPane = (g_debuggerPane + 1) % 2;
            Redraw();
            return;
        case G:
            if (AddressDialog::Ask(g_disasmViewStart)) {
                UpdateViewEnd();
                Redraw();
            }
            return;
        case M:
            if (AddressDialog::Ask(g_memoryViewStart)) {
                g_memoryCaret = g_memoryViewStart;
                Redraw();
            }
            return;
        case T:
            if (NopCountDialog::Ask(g_cycleLimit)) {
                // The count is in NOPs of 4 cycles each, and the limit in cycles. The product is
                // formed in 64 bits and clamped: 1,000,000,000 NOPs would be 4,000,000,000 cycles
                // and become INT32_MAX instead of wrapping negative.
                const int64_t limit = int64_t{g_cycleLimit} * 4;
                g_cycleLimit = limit > INT32_MAX   ? INT32_MAX
                               : limit < INT32_MIN ? INT32_MIN
                                                   : static_cast<int32_t>(limit);
                StartDebugRun(-1);
            }
            return;
        case F5: StartDebugRun(-1); return;
        case F6: Step(); return;
        // The run's target is the instruction that follows in memory, so a subroutine call runs
        // through to its return.
        case F7: StartDebugRun(Disassembler::DisassembleAt(static_cast<int32_t>(g_cpu.pc))); return;
        case F8:
            // Only the PC moves: the instruction is skipped without being executed, and the other
            // registers keep their values.
            g_cpu.pc = static_cast<uint32_t>(Disassembler::DisassembleAt(static_cast<int32_t>(g_cpu.pc)));
            FollowPc();
            Redraw();
            return;
        default: break;
    }
    if (g_debuggerPane == PaneDisassembly)
        DisassemblyKey(key);
    else
        MemoryKey(key);
}

void DebuggerPage::DisassemblyKey(int key) {
    using namespace DebuggerKey;
    switch (key) {
        case Up: g_disasmViewStart = StepBack(g_disasmViewStart); break;
        case PageUp:
            // Paging goes back one instruction at a time, since the byte length of 16 rows is not
            // known beforehand.
            for (int i = 0; i < DisasmRows; ++i) g_disasmViewStart = StepBack(g_disasmViewStart);
            break;
        case Down: g_disasmViewStart = Disassembler::DisassembleAt(g_disasmViewStart); break;
        case PageDown:
            for (int i = 0; i < DisasmRows; ++i) g_disasmViewStart = Disassembler::DisassembleAt(g_disasmViewStart);
            break;
        case Home: FollowPc(); break;
        default: return;
    }
    UpdateViewEnd();
    DrawDisassembly();
}

// Moves the caret without redrawing text. It takes the half-byte into account, one character
// further right for the low digit. The caret is not a text run, so the serial must be raised here
// for the move to be noticed.
void DebuggerPage::PlaceCaret() {
    const int32_t o = Offset(g_memoryCaret, g_memoryViewStart);
    memory.caretX = MemoryHexX + MemoryHexStep * (o & 7) + PaneCharWidth * (g_memoryLowNibble ? 1 : 0);
    memory.caretY = PaneRowHeight * (o / 8);
    memory.caretShown = true;
    ++memory.serial;
}

void DebuggerPage::MemoryKey(int key) {
    using namespace DebuggerKey;
    bool scrolled = false;
    switch (key) {
        case Left:
            // From the low digit, Left returns to the high digit of the same byte; from the high
            // digit it goes to the byte before.
            if (!g_memoryLowNibble) g_memoryCaret = Moved(g_memoryCaret, -1);
            g_memoryLowNibble = false;
            if (g_memoryCaret < g_memoryViewStart) {
                g_memoryViewStart = Moved(g_memoryViewStart, -1);
                scrolled = true;
            }
            break;
        case Right:
            g_memoryCaret = Moved(g_memoryCaret, 1);
            g_memoryLowNibble = false;
            // The view holds 128 bytes, so valid caret distances are 0 to 127. At 128 the view
            // follows by one byte, which puts the caret back at 127.
            if (Offset(g_memoryCaret, g_memoryViewStart) >= MemoryBytes) {
                g_memoryViewStart = Moved(g_memoryViewStart, 1);
                scrolled = true;
            }
            break;
        case Up:
            g_memoryCaret = Moved(g_memoryCaret, -MemoryRowBytes);
            g_memoryLowNibble = false;
            if (g_memoryCaret < g_memoryViewStart) {
                // The view moves by a full row, so the caret keeps its column.
                g_memoryViewStart = Moved(g_memoryViewStart, -MemoryRowBytes);
                scrolled = true;
            }
            break;
        case Down:
            g_memoryCaret = Moved(g_memoryCaret, MemoryRowBytes);
            g_memoryLowNibble = false;
            if (Offset(g_memoryCaret, g_memoryViewStart) >= MemoryBytes) {
                g_memoryViewStart = Moved(g_memoryViewStart, MemoryRowBytes);
                scrolled = true;
            }
            break;
        case PageUp:
        case PageDown: {
            // View and caret move by the same 128 bytes, so the caret stays at the same place on
            // the screen.
            const int32_t step = key == PageUp ? -MemoryBytes : MemoryBytes;
            g_memoryViewStart = Moved(g_memoryViewStart, step);
            g_memoryCaret = Moved(g_memoryCaret, step);
            g_memoryLowNibble = false;
            scrolled = true;
            break;
        }
        case Backspace:
        case Delete: g_memoryLowNibble = false; break;
        default: {
            const int v = DigitValue(key);
            if (v >= 0) WriteNibble(v);
            // WriteNibble has already redrawn the byte and placed the caret. Other keys change
            // nothing.
            return;
        }
    }
    if (scrolled)
        DrawMemoryDump();
    else
        PlaceCaret();
}

void DebuggerPage::WriteNibble(int v) {
    // The address is kept because the caret may move on before the byte is written and shown.
    const int32_t at = g_memoryCaret;
    const uint8_t old = PeekByte(at);
    uint8_t value;
    if (!g_memoryLowNibble) {
        // Each digit is written at once and keeps the other half of the byte. Typing A then 5 over
        // 0x12 writes 0xA2 first and 0xA5 next, after which the caret goes to the following byte.
        value = static_cast<uint8_t>((old & 0x0F) | (v << 4));
        g_memoryLowNibble = true;
    } else {
        value = static_cast<uint8_t>((old & 0xF0) | v);
        g_memoryLowNibble = false;
        g_memoryCaret = Moved(g_memoryCaret, 1);
    }
    Cpu::DebugWriteByte(static_cast<uint32_t>(at), value);
    // The edited byte may be part of an instruction in view, and a changed opcode can shift the
    // rows below it.
    DrawDisassembly();
    // The edited byte alone, as read back.
    const uint8_t shown = PeekByte(at);
    const int32_t o = Offset(at, g_memoryViewStart);
    const int y = PaneRowHeight * (o / 8);
    // The text has the same place and length as the run from DrawMemoryDump, so Put replaces that
    // run and the rest of the dump stays.
    memory.Put(MemoryHexX + MemoryHexStep * (o & 7), y, Format("%02X", shown), DebuggerColour::Text,
               DebuggerColour::Back);
    memory.Put(MemoryCharX + PaneCharWidth * (o & 7), y, std::string(1, shown < 0x20 ? '.' : char(shown)),
               DebuggerColour::Text, DebuggerColour::Back);
    PlaceCaret();
}

// The coordinates are relative to the pane. In the memory pane both a press and a drag with the
// left button move the caret, while the disassembly reacts to presses alone, so a drag cannot
// toggle breakpoints repeatedly.
void DebuggerPage::OnMouse(int control, Mouse kind, bool leftHeld, int x, int y) {
    if (!leftHeld) return;
    if (control == DebuggerId::Memory) {
        // The eight hex columns of 24 pixels run from 64 to 256. A click at x = 140 gives (140 -
        // 64) / 24 = 3, the fourth byte of its row.
        if (x >= MemoryHexX && x < 256 && y < 256) {
            g_memoryCaret =
                Moved(g_memoryViewStart, (x - MemoryHexX) / MemoryHexStep + (y / PaneRowHeight) * MemoryRowBytes);
            DrawMemoryDump();
        }
        if (g_debuggerPane != PaneMemory) {
            g_debuggerPane = PaneMemory;
            Redraw();
        }
    } else if (control == DebuggerId::Disassembly && kind == Mouse::Press) {
        if (x < BreakpointMarginWidth) {
            Disassembler::SetAddress(g_disasmViewStart);
            // Rows have no fixed byte length, so the clicked row's address is found by decoding
            // the rows above it from the view's start.
            for (int i = 0; i < y / PaneRowHeight; ++i) Disassembler::DisassembleNext();
            ToggleBreakpoint(Disassembler::GetAddress());
            DrawDisassembly();
        }
        if (g_debuggerPane != PaneDisassembly) {
            g_debuggerPane = PaneDisassembly;
            Redraw();
        }
    }
}

void DebuggerPage::OnEvent(const HostEvent& e, bool leftHeld) {
    switch (e.type) {
        case HostEvent::KeyDown: OnKeyDown(e.key); return;
        case HostEvent::MouseDown:
        case HostEvent::MouseMove: {
            if (e.type == HostEvent::MouseDown && e.button != 1) return;
            const Mouse kind = e.type == HostEvent::MouseDown ? Mouse::Press : Mouse::Move;
            for (int id : {DebuggerId::Registers, DebuggerId::Disassembly, DebuggerId::Memory}) {
                const Rect r = PaneRect(id);
                if (r.Contains(e.x, e.y)) {
                    // A press counts as held whatever the caller's flag says, and the position is
                    // made relative to the pane that contains it.
                    OnMouse(id, kind, leftHeld || kind == Mouse::Press, e.x - r.x, e.y - r.y);
                    return;
                }
            }
            return;
        }
        default: return;
    }
}

// ---- the page in the menu without a view --------------------------------

namespace {

class DebuggerPagePanel : public MenuPanel {
public:
    int32_t Page() const override { return MenuPageDebugger; }
    bool Contains(int x, int y) const override { return PageRect.Contains(x, y); }
    void OnEvent(const HostEvent& e) override {
        // The button state is updated before the event is passed on, so moves that follow a press
        // reach the page as a drag.
        if (e.type == HostEvent::MouseDown && e.button == 1) leftHeld_ = true;
        if (e.type == HostEvent::MouseUp && e.button == 1) leftHeld_ = false;
        page_.OnEvent(e, leftHeld_);
    }

private:
    DebuggerPage page_;
    bool leftHeld_ = false;
};

}  // namespace

// The panel is allocated here and the caller becomes its owner. Building it also builds the page,
// which reads the processor state and draws all panes.
MenuPanel* MakeDebuggerPageModelPanel() { return new DebuggerPagePanel(); }
