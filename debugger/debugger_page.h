// The debugger page of the menu (shown with "-debug"): the 68000's registers,
// sixteen lines of disassembly around the PC, a 128-byte memory dump edited
// in hexadecimal, the floppy controller's registers, the breakpoint list and
// the break-on-interrupt boxes; its keys step, skip and run the processor
// under debug control. The model draws its three panes into text runs on a
// grid of 8-pixel characters and 16-pixel rows, which the view paints with a
// cell renderer, so the mouse formulas hold on the pixels shown.
//
// The panes are drawn again only when the page is made and after a key, a
// click, a command or a step, never per frame: reading memory for them runs
// the I/O registers' read handlers, which an idle machine must not see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "ui/page_controls.h"

namespace DebuggerId {
constexpr int Registers = 1128;
constexpr int Disassembly = 1127;
constexpr int Memory = 1125;
constexpr int RegistersTitle = 1131;
constexpr int DisassemblyTitle = 1129;
constexpr int MemoryTitle = 1130;
constexpr int BreakpointList = 1132;
constexpr int Clear = 1169;
constexpr int FirstIrqBox = 1171;  // "Timer A" .. "FDC": 1171 to 1178
constexpr int LastIrqBox = 1178;
constexpr int Track = 1179;
constexpr int Sector = 1180;
constexpr int Data = 1186;
constexpr int CommandText = 1181;  // never written
constexpr int DmaDirection = 1182;
constexpr int DmaAddress = 1183;
constexpr int DmaEnabled = 1184;
constexpr int BlockSize = 1185;
}  // namespace DebuggerId

enum DebuggerPane : int32_t { PaneDisassembly = 0, PaneMemory = 1 };

// The check box of each EventKind (Vbl, Hbl, TimerA .. TimerD, Acia, Fdc).
extern const int g_breakOnIrqControls[8];

// The page's state; it outlives the page, which is made again whenever it is shown.
extern int32_t g_debuggerPane;     // the pane that takes the pane keys
extern int32_t g_disasmViewStart;  // first line of the disassembly
extern int32_t g_disasmViewEnd;    // the address after its sixteenth line
extern int32_t g_memoryViewStart;  // first byte of the dump (16 rows of 8)
extern int32_t g_memoryCaret;      // the byte being edited
extern bool g_memoryLowNibble;     // the next digit goes into the low nibble

// Colours as 0xRRGGBB.
namespace DebuggerColour {
constexpr uint32_t Text = 0xC8C8FF;
constexpr uint32_t Back = 0x000000;
constexpr uint32_t FlagClear = 0x424255;
constexpr uint32_t PcBack = 0x32327F;
constexpr uint32_t PcText = 0xFFFFFF;
constexpr uint32_t ActiveTitle = 0xFF323F;
constexpr uint32_t Disc = 0xFF0000;
constexpr uint32_t DiscOutline = 0x000000;
}  // namespace DebuggerColour

constexpr int PaneCharWidth = 8;
constexpr int PaneRowHeight = 16;

struct TextRun {
    int x, y;  // pixels from the pane's top left; y is the row's top
    std::string text;
    uint32_t fg, bg;
};

// A drawn pane: text runs in drawing order (a later run covers an earlier
// one), the breakpoint discs, and the caret.
struct PaneImage {
    int width = 0, height = 0;
    std::vector<TextRun> runs;
    struct Disc {
        int left, top, right, bottom;
    };
    std::vector<Disc> discs;
    bool caretShown = false;
    int caretX = 0, caretY = 0;  // the caret is 2 by 14 pixels
    uint32_t serial = 0;         // changes whenever anything above changes

    void Clear();
    void Put(int x, int y, const std::string& text, uint32_t fg, uint32_t bg);
    // One row as the screen shows it: each character at its 8-pixel column,
    // blanks where nothing is drawn, trailing blanks removed.
    std::string Row(int row) const;
    // The run drawn last that covers a character cell, or null.
    const TextRun* RunAt(int x, int y) const;
};

// Paints a pane with the 8x8 font, one glyph per 8 by 16 cell (the glyph in
// the cell's middle eight rows), into `width` x `height` pixels of 0xRRGGBB.
void RenderPane(const PaneImage& pane, uint32_t* pixels);

class DebuggerPage {
public:
    // As the page is made: the PC brought into view, the list and the boxes
    // from the stop settings, the caret shown, everything drawn.
    DebuggerPage();

    PageControls controls;
    std::vector<std::string> breakpointLines;  // the list box, one "%06X" line each
    PaneImage registers, disassembly, memory;
    PaneImage titles[3];  // registers, disassembly, memory
    // Places of the panes and titles in client pixels of the main window.
    static Rect PaneRect(int id);
    static Rect TitleRect(int index);

    // Events of the main window: keys, and the left button's presses and
    // drags over the panes. `leftHeld` is the left button's state.
    void OnEvent(const HostEvent& event, bool leftHeld);
    // The Clear button, and a break-on-interrupt box set to `checked`.
    void Command(int id, bool checked = false);
    void OnKeyDown(int key);
    // A mouse message on a pane control, in its own coordinates.
    enum class Mouse { Press, Move };
    void OnMouse(int control, Mouse kind, bool leftHeld, int x, int y);

    void Redraw();
    void DrawPaneTitles();
    void DrawRegisters();
    void DrawDisassembly();
    void DrawMemoryDump();
    void DrawFdcState();

    static uint8_t PeekByte(int32_t address);
    static void FollowPc();
    static void UpdateViewEnd();
    static int32_t StepBack(int32_t start);
    void ToggleBreakpoint(int32_t address);

private:
    void DisassemblyKey(int key);
    void MemoryKey(int key);
    void WriteNibble(int value);
    void PlaceCaret();
    void StartDebugRun(int32_t runTo);
    void Step();
};

class MenuPanel;
// The page as a menu panel without a view: the menu's pages headless.
MenuPanel* MakeDebuggerPageModelPanel();

// Virtual-key codes of the page (the host's key numbering).
namespace DebuggerKey {
constexpr int Tab = 0x0F;
constexpr int G = 0x22;
constexpr int M = 0x32;
constexpr int T = 0x14;
constexpr int F5 = 0x3F;
constexpr int F6 = 0x40;
constexpr int F7 = 0x41;
constexpr int F8 = 0x42;
constexpr int Up = 0xC8;
constexpr int Down = 0xD0;
constexpr int PageUp = 0xC9;
constexpr int PageDown = 0xD1;
constexpr int Home = 0xC7;
constexpr int Left = 0xCB;
constexpr int Right = 0xCD;
constexpr int Backspace = 0x0E;
constexpr int Delete = 0xD3;
// The value of a hexadecimal digit key (0-9, A-F, keypad 0-9), else -1.
int DigitValue(int key);
}  // namespace DebuggerKey
