// The debugger page on the real machine: a small program in RAM, the panes
// as drawn, the keys, the mouse, the dialogs and the debug runs they start.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "debugger/debugger_page.h"
#include "debugger/disassembler.h"
#include "debugger/number_dialogs.h"
#include "tests/machine/frame_fixture.h"

namespace {

using namespace FrameTest;
namespace Key = DebuggerKey;

constexpr uint32_t kCode = 0x10000;
constexpr uint32_t kStack = 0x20000;
constexpr uint32_t kVblHandler = 0x10100;

// The program: a subroutine call, a six-byte jump, the subroutine itself,
// then a loop; the VBL handler returns at once.
//   010000  moveq #1,d0
//   010002  bsr.w $1000C
//   010006  jsr $10020.l
//   01000C  addq.l #1,d0
//   01000E  rts
//   010010  nop ... (to 010020)
//   010020  bra.s $10020
const std::vector<uint16_t> kProgram = {0x7001, 0x6100, 0x0008, 0x4EB9, 0x0001, 0x0020, 0x5280, 0x4E75, 0x4E71,
                                        0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x60FE};

void Poke(uint32_t address, uint8_t value) { ASSERT_EQ(Cpu::DebugWriteByte(address, value), 0) << std::hex << address; }
void PokeWords(uint32_t address, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
        Poke(address++, static_cast<uint8_t>(w >> 8));
        Poke(address++, static_cast<uint8_t>(w));
    }
}

class ScriptedNumbers : public NumberDialogRunner {
public:
    std::vector<NumberDialogKind> asked;
    std::deque<std::string> answers;  // an empty queue cancels
    bool Run(NumberDialogKind kind, std::string& text) override {
        asked.push_back(kind);
        if (answers.empty()) return false;
        text = answers.front();
        answers.pop_front();
        return true;
    }
};

class DebuggerPageTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        StartRom("idle");
        App::SetRunState(RunState::Menu);
        g_numberDialogRunner = &numbers;
        g_debuggerPane = PaneDisassembly;
        g_disasmViewStart = g_disasmViewEnd = 0;
        g_memoryViewStart = g_memoryCaret = 0;
        g_memoryLowNibble = false;
        Disassembler::SetWordReader(nullptr);
        PokeWords(kCode, kProgram);
        PokeWords(kVblHandler, {0x4E73});  // rte
        PokeWords(0x70, {static_cast<uint16_t>(kVblHandler >> 16), static_cast<uint16_t>(kVblHandler)});
        g_cpu.stopAndPending = 0;
        g_cpu.pc = kCode;
        g_cpu.sr = 0x2700;
        g_cpu.a[7] = kStack;
        for (int i = 0; i < 7; ++i) g_cpu.a[i] = 0x10200 + 0x10 * i;
        for (int i = 0; i < 8; ++i) g_cpu.d[i] = 0x11111111u * i;
        g_cpu.otherStackPointer = 0x30001;
        // No event falls due during a few steps.
        g_vblTime = g_hblTime = g_cpu.odometer + 100000;
        g_keyboardEventTime = g_cpu.odometer + 100000;
        g_scanLine = LinesPerFrame;
    }
    void TearDown() override {
        g_numberDialogRunner = nullptr;
        FrameFixture::TearDown();
    }
    ScriptedNumbers numbers;
};

// Runs debug turns of the main loop until the run stops; false when it
// does not within the limit.
bool RunUntilStopped(int limit = 10000) {
    for (int i = 0; i < limit; ++i) {
        App::RunTurn();
        if (g_runState == RunState::Menu) return true;
    }
    return false;
}

TEST_F(DebuggerPageTest, PanesShowTheMachine) {
    PokeWords(0x10200, {0x417F, 0x801F, 0x2061, 0x6263, 0xFF00});
    g_cpu.a[1] = 0x10201;  // odd: a byte, then four words
    g_cpu.sr = 0x2704;     // S and Z set
    g_cpu.odometer = 0x1234;
    g_breakpoints[0] = 0x1000C;
    g_breakpointCount = 1;
    g_memoryViewStart = g_memoryCaret = 0x10200;
    DebuggerPage page;

    const PaneImage& r = page.registers;
    EXPECT_EQ(r.Row(0), "D0 00000000  A0 00010200  417F 801F 2061 6263 FF00");
    EXPECT_EQ(r.Row(1), "D1 11111111  A1 00010201  7F 801F 2061 6263 FF00");
    EXPECT_EQ(r.Row(7), "D7 77777777  A7 00020000  0000 0000 0000 0000 0000");
    EXPECT_EQ(r.Row(8), "SR 2704      A7'00030001  00 0000 0000 0000 0000");
    EXPECT_EQ(r.Row(9), "   TSXNZVC   PC 00010000");
    EXPECT_EQ(r.Row(10), "             CS 00001234");
    EXPECT_EQ(r.Row(11), "             Video:000000");
    // The flags: set ones in the text colour, clear ones dimmed.
    const struct {
        int x;
        uint32_t colour;
    } flags[] = {{24, DebuggerColour::FlagClear}, {32, DebuggerColour::Text}, {40, DebuggerColour::FlagClear},
                 {48, DebuggerColour::FlagClear}, {56, DebuggerColour::Text}, {72, DebuggerColour::FlagClear}};
    for (const auto& f : flags) {
        ASSERT_NE(r.RunAt(f.x, 9 * 16), nullptr);
        EXPECT_EQ(r.RunAt(f.x, 9 * 16)->fg, f.colour) << f.x;
    }

    const PaneImage& d = page.disassembly;
    const char* const rows[] = {"010000  moveq   #$1,d0",
                                "010002  bsr     $1000C",
                                "010006  jsr     $10020",
                                "01000C  addq.l  #1,d0",
                                "01000E  rts",
                                "010010  nop"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.Row(i), rows[i]);
    EXPECT_EQ(g_disasmViewStart, 0x10000);
    EXPECT_EQ(g_disasmViewEnd, 0x1002A);  // after the sixteenth line
    // The PC's row, text and all 44 columns, in white on blue; the others on black.
    ASSERT_NE(d.RunAt(64 + 43 * 8, 0), nullptr);
    EXPECT_EQ(d.RunAt(64 + 43 * 8, 0)->bg, DebuggerColour::PcBack);
    EXPECT_EQ(d.RunAt(0, 0)->fg, DebuggerColour::PcText);
    EXPECT_EQ(d.RunAt(0, 16)->bg, DebuggerColour::Back);
    ASSERT_EQ(d.discs.size(), 1u);  // on the breakpoint's row
    EXPECT_EQ(d.discs[0].top, 3 * 16 + 2);
    EXPECT_EQ(d.discs[0].left, 51);
    EXPECT_EQ(d.discs[0].right, 61);

    // The character column: 0x7f shows itself, 0x80 and 0x1f show ".".
    EXPECT_EQ(page.memory.Row(0), "010200  41 7F 80 1F 20 61 62 63  A\x7F.. abc");
    EXPECT_EQ(page.memory.Row(1).substr(0, 16), "010208  FF 00 00");
    EXPECT_EQ(page.breakpointLines, std::vector<std::string>{"01000C"});

    // The titles: the active pane's in red.
    EXPECT_EQ(page.titles[1].runs[0].bg, DebuggerColour::ActiveTitle);
    EXPECT_EQ(page.titles[2].runs[0].bg, DebuggerColour::Back);
    EXPECT_EQ(page.titles[0].runs[0].text, "  Registers :  ");
}

TEST_F(DebuggerPageTest, RenderedPanePixels) {
    g_breakpoints[0] = 0x10000;
    g_breakpointCount = 1;
    DebuggerPage page;
    const PaneImage& d = page.disassembly;
    std::vector<uint32_t> pixels(static_cast<size_t>(d.width * d.height));
    RenderPane(d, pixels.data());
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * d.width + x)]; };
    EXPECT_EQ(at(20, 1), DebuggerColour::PcBack);  // the PC row's background
    EXPECT_EQ(at(20, 17), DebuggerColour::Back);   // the next row's
    EXPECT_EQ(at(56, 7), DebuggerColour::Disc);    // the disc's middle
    EXPECT_EQ(at(56, 2), DebuggerColour::DiscOutline);
    // "0" of the address: its glyph in the row's middle eight lines, white.
    int lit = 0;
    for (int y = 4; y < 12; ++y)
        for (int x = 0; x < 8; ++x) lit += at(x, y) == DebuggerColour::PcText;
    EXPECT_GT(lit, 8);
}

TEST_F(DebuggerPageTest, DialogKeys) {
    DebuggerPage page;
    struct DialogCase {
        const char* name;
        int key;
        const char* answer;  // null: Cancel
        int32_t viewStart, memoryStart, cycleLimit, runState;
    };
    const DialogCase cases[] = {
        {"G, OK", Key::G, "10006", 0x10006, 0, -1, RunState::Menu},
        {"G, Cancel", Key::G, nullptr, 0x10000, 0, -1, RunState::Menu},
        {"G, empty", Key::G, "", 0, 0, -1, RunState::Menu},
        {"M, OK", Key::M, "0x10201", 0x10000, 0x10201, -1, RunState::Menu},
        {"M, Cancel", Key::M, nullptr, 0x10000, 0, -1, RunState::Menu},
        {"T, OK", Key::T, "100", 0x10000, 0, 400, RunState::DebugRunning},
        {"T, negative", Key::T, "-5", 0x10000, 0, -20, RunState::DebugRunning},
        {"T, beyond the range", Key::T, "99999999999", 0x10000, 0, INT32_MAX, RunState::DebugRunning},
        {"T, huge count times 4", Key::T, "1000000000", 0x10000, 0, INT32_MAX, RunState::DebugRunning},
        {"T, Cancel", Key::T, nullptr, 0x10000, 0, -1, RunState::Menu},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        App::SetRunState(RunState::Menu);
        g_disasmViewStart = 0x10000;
        DebuggerPage::UpdateViewEnd();
        g_memoryViewStart = g_memoryCaret = 0;
        g_cycleLimit = -1;
        g_runToAddress = 0x123;
        numbers.asked.clear();
        if (c.answer != nullptr) numbers.answers.push_back(c.answer);
        page.OnKeyDown(c.key);
        ASSERT_EQ(numbers.asked.size(), 1u);
        EXPECT_EQ(numbers.asked[0], c.key == Key::T ? NumberDialogKind::NopCount : NumberDialogKind::Address);
        EXPECT_EQ(g_disasmViewStart, c.viewStart);
        EXPECT_EQ(g_memoryViewStart, c.memoryStart);
        EXPECT_EQ(g_memoryCaret, c.memoryStart);
        EXPECT_EQ(g_cycleLimit, c.cycleLimit);
        EXPECT_EQ(g_runState, c.runState);
        EXPECT_EQ(g_runToAddress, c.runState == RunState::DebugRunning ? -1 : 0x123);
    }
    numbers.answers.push_back("10006");
    page.OnKeyDown(Key::G);
    EXPECT_EQ(page.disassembly.Row(0), "010006  jsr     $10020");
}

TEST_F(DebuggerPageTest, DialogParsing) {
    const struct {
        const char* text;
        int32_t address, count;
    } cases[] = {
        {"", 0, 0},
        {"0x1F", 31, 0},
        {"1f", 31, 1},
        {"12abc", 0x12ABC, 12},
        {"  42", 0x42, 42},
        {"-1", -1, -1},
        {"zz", 0, 0},
        {"FC0000", 0xFC0000, 0},
        {"12345678", 0x12345678, 12345678},
        {"123456789", -1, 123456789},
        {"FFFFFFFFFFFFFFFFFFFF", -1, INT32_MIN},  // count: the text is not a decimal
        {"99999999999999999999", -1, INT32_MAX},
        {"-99999999999999999999", -1, INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddressDialog::Parse(c.text), c.address);
        if (std::strncmp(c.text, "FFFF", 4) != 0) {
            EXPECT_EQ(NopCountDialog::Parse(c.text), c.count);
        }
    }
    // A text longer than the field keeps its first 255 characters.
    numbers.answers.push_back(std::string(255, '0') + "7");
    int32_t v = 5;
    EXPECT_TRUE(NopCountDialog::Ask(v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(g_nopCountDialogValue, 0);
    g_numberDialogRunner = nullptr;  // no view: every dialog is cancelled
    EXPECT_FALSE(AddressDialog::Ask(v));
    EXPECT_EQ(v, 0);
}

TEST_F(DebuggerPageTest, StepAndSkip) {
    DebuggerPage page;
    page.OnKeyDown(Key::F6);  // moveq #1,d0
    EXPECT_EQ(g_cpu.pc, 0x10002u);
    EXPECT_EQ(g_cpu.d[0], 1u);
    EXPECT_EQ(g_disasmViewStart, 0x10000);  // the PC is still in view: only the highlight moves
    EXPECT_EQ(page.disassembly.RunAt(0, 0)->bg, DebuggerColour::Back);
    EXPECT_EQ(page.disassembly.RunAt(0, 16)->bg, DebuggerColour::PcBack);
    EXPECT_EQ(page.registers.Row(9), "   TSXNZVC   PC 00010002");

    g_cpu.pc = 0x10006;  // jsr $10020.l, six bytes: skipped, not executed
    page.OnKeyDown(Key::F8);
    EXPECT_EQ(g_cpu.pc, 0x1000Cu);
    EXPECT_EQ(g_cpu.a[7], kStack);

    // A raised interrupt above the mask is taken and nothing executes.
    g_cpu.pc = 0x10000;
    g_cpu.sr = 0x2300;
    g_cpu.d[0] = 0;
    g_vblTime = g_cpu.odometer;
    page.OnKeyDown(Key::F6);
    EXPECT_EQ(g_cpu.pc, kVblHandler);
    EXPECT_EQ(g_cpu.d[0], 0u);
    EXPECT_EQ(g_cpu.a[7], kStack - 6);
    EXPECT_EQ(g_disasmViewStart, static_cast<int32_t>(kVblHandler));  // the PC left the view
    EXPECT_EQ(page.disassembly.Row(0), "010100  rte");

    // A masked one leaves the step without effect.
    g_cpu.pc = 0x10000;
    g_cpu.sr = 0x2700;
    g_cpu.a[7] = kStack;
    g_cpu.stopAndPending &= 1;
    g_vblTime = g_cpu.odometer;
    page.OnKeyDown(Key::F6);
    EXPECT_EQ(g_cpu.pc, 0x10000u);
    EXPECT_EQ(g_cpu.d[0], 0u);
    EXPECT_EQ(g_cpu.a[7], kStack);
}

TEST_F(DebuggerPageTest, StepIntoTheMiddleOfARowRestartsTheViewAtThePc) {
    // 010500 bra.s $10504, into the immediate word of 010502 move.w #$4E71,d0,
    // which is a nop when run from there.
    PokeWords(0x10500, {0x6002, 0x303C, 0x4E71, 0x4E71});
    g_cpu.pc = 0x10500;
    DebuggerPage page;
    ASSERT_EQ(g_disasmViewStart, 0x10500);
    ASSERT_EQ(page.disassembly.Row(1), "010502  move.w  #$4E71,d0");
    page.OnKeyDown(Key::F6);
    ASSERT_EQ(g_cpu.pc, 0x10504u);
    EXPECT_EQ(g_disasmViewStart, 0x10504);
    EXPECT_EQ(page.disassembly.Row(0), "010504  nop");
    EXPECT_EQ(page.disassembly.RunAt(0, 0)->bg, DebuggerColour::PcBack);
    // The next step lands on a row: the view stays.
    page.OnKeyDown(Key::F6);
    EXPECT_EQ(g_disasmViewStart, 0x10504);
    EXPECT_EQ(page.disassembly.RunAt(0, 16)->bg, DebuggerColour::PcBack);
}

TEST_F(DebuggerPageTest, RunKeysStartDebugRuns) {
    {
        DebuggerPage page;
        g_cpu.pc = 0x10002;  // bsr: F7 runs until the instruction after the call
        g_cpu.d[0] = 0;
        page.OnKeyDown(Key::F7);
    }
    EXPECT_EQ(g_runState, RunState::DebugRunning);
    EXPECT_EQ(g_currentPage, MenuClosed);
    EXPECT_EQ(g_runToAddress, 0x10006);
    ASSERT_TRUE(RunUntilStopped());
    EXPECT_EQ(g_cpu.pc, 0x10006u);
    EXPECT_EQ(g_cpu.d[0], 1u);  // the subroutine ran
    EXPECT_EQ(g_cpu.a[7], kStack);

    // F5 runs on to a breakpoint; the run-to address is gone.
    {
        DebuggerPage page;
        page.ToggleBreakpoint(0x10020);
        page.OnKeyDown(Key::F5);
    }
    EXPECT_EQ(g_runToAddress, -1);
    ASSERT_TRUE(RunUntilStopped());
    EXPECT_EQ(g_cpu.pc, 0x10020u);
}

TEST_F(DebuggerPageTest, StepBack) {
    // 010300 move.w #0,d0 (four bytes), 010304 nop.
    PokeWords(0x10300, {0x303C, 0x0000, 0x4E71});
    EXPECT_EQ(DebuggerPage::StepBack(0x10304), 0x10300);  // not the immediate word
    EXPECT_EQ(DebuggerPage::StepBack(0x10306), 0x10304);
    EXPECT_EQ(DebuggerPage::StepBack(0x1000C), 0x10008);  // the nearest chain that lands wins
    // Four-byte instructions and one six-byte one before 010400: no chain
    // lands there, so the step back is two bytes.
    std::vector<uint16_t> words(20, 0x0000);  // ori.b #imm,d0
    words[18] = 0x0080;                       // ori.l #imm,d0 at 0103FC
    PokeWords(0x10400 - 40, words);
    EXPECT_EQ(DebuggerPage::StepBack(0x10400), 0x103FE);

    g_disasmViewStart = 0x10304;
    DebuggerPage page;  // the PC is outside: the view restarts at the PC
    EXPECT_EQ(g_disasmViewStart, 0x10000);
    g_disasmViewStart = 0x10304;
    page.OnKeyDown(Key::Up);
    EXPECT_EQ(g_disasmViewStart, 0x10300);
    EXPECT_EQ(page.disassembly.Row(0).substr(0, 6), "010300");
    page.OnKeyDown(Key::Down);
    EXPECT_EQ(g_disasmViewStart, 0x10304);
    page.OnKeyDown(Key::PageDown);
    EXPECT_EQ(g_disasmViewStart, 0x10304 + 2 + 15 * 4);  // a nop, then ori.b lines
    page.OnKeyDown(Key::Home);
    EXPECT_EQ(g_disasmViewStart, 0x10000);
}

TEST_F(DebuggerPageTest, BreakpointList) {
    g_breakpointCount = 0;
    DebuggerPage page;
    for (int32_t a : {0x10000, 0x10006, 0x1000C}) page.ToggleBreakpoint(a);
    page.ToggleBreakpoint(0x10000);  // removing the first keeps the others in order
    EXPECT_EQ(page.breakpointLines, (std::vector<std::string>{"010006", "01000C"}));
    ASSERT_EQ(g_breakpointCount, 2);
    EXPECT_EQ(g_breakpoints[0], 0x10006);
    EXPECT_EQ(g_breakpoints[1], 0x1000C);

    page.ToggleBreakpoint(0x1FFFFFF);  // all 32 bits kept, 24 shown
    EXPECT_EQ(page.breakpointLines.back(), "FFFFFF");
    for (int32_t i = 3; i < BreakpointCapacity; ++i) page.ToggleBreakpoint(0x20000 + 2 * i);
    EXPECT_EQ(g_breakpointCount, 256);
    page.ToggleBreakpoint(0x50000);  // a 257th is refused
    EXPECT_EQ(g_breakpointCount, 256);
    EXPECT_EQ(page.breakpointLines.size(), 256u);
    EXPECT_EQ(page.breakpointLines[255], "0201FE");

    {
        DebuggerPage again;  // a new page lists them in order
        EXPECT_EQ(again.breakpointLines, page.breakpointLines);
    }
    page.Command(DebuggerId::Clear);
    EXPECT_TRUE(page.breakpointLines.empty());
    EXPECT_EQ(g_breakpointCount, 0);

    // The break-on-interrupt boxes: every box is read back on any click.
    g_breakOnIrq[EventKind::Hbl] = 1;
    DebuggerPage boxes;
    EXPECT_TRUE(boxes.controls[1176].checked);  // HBL
    boxes.controls[1171].checked = true;        // Timer A, as if clicked earlier
    boxes.Command(1177, true);                  // ACIA
    const int32_t expected[8] = {0, 1, 1, 0, 0, 0, 1, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(g_breakOnIrq[k], expected[k]) << k;
}

TEST_F(DebuggerPageTest, MemoryEditor) {
    g_debuggerPane = PaneMemory;
    g_memoryViewStart = g_memoryCaret = 0x10200;
    DebuggerPage page;
    EXPECT_EQ(page.memory.caretX, 64);
    page.OnKeyDown(0x02);  // "1"
    EXPECT_TRUE(g_memoryLowNibble);
    EXPECT_EQ(page.memory.caretX, 72);
    page.OnKeyDown(0x03);  // "2"
    EXPECT_EQ(DebuggerPage::PeekByte(0x10200), 0x12);
    EXPECT_EQ(g_memoryCaret, 0x10201);
    EXPECT_FALSE(g_memoryLowNibble);
    EXPECT_EQ(page.memory.Row(0).substr(0, 10), "010200  12");
    EXPECT_EQ(page.memory.caretX, 88);

    page.OnKeyDown(0x21);       // "F" on the high nibble
    page.OnKeyDown(Key::Left);  // back to the same byte's high nibble
    EXPECT_EQ(g_memoryCaret, 0x10201);
    EXPECT_FALSE(g_memoryLowNibble);
    page.OnKeyDown(0x4D);  // keypad 6
    page.OnKeyDown(0x1E);  // "A"
    EXPECT_EQ(DebuggerPage::PeekByte(0x10201), 0x6A);
    // A byte of 0x80 and above shows as a character when edited alone.
    page.OnKeyDown(0x30);  // "B"
    page.OnKeyDown(0x0B);  // "0"
    EXPECT_EQ(page.memory.Row(0).substr(33, 3), std::string(".j\xB0"));

    // The code shown follows the edit.
    g_memoryViewStart = g_memoryCaret = 0x10000;
    page.OnKeyDown(Key::PageDown);
    page.OnKeyDown(Key::PageUp);
    page.OnKeyDown(0x0A);  // "9"
    page.OnKeyDown(0x02);  // "1": the moveq becomes another instruction
    EXPECT_EQ(DebuggerPage::PeekByte(0x10000), 0x91);
    EXPECT_NE(page.disassembly.Row(0), "010000  moveq   #$1,d0");

    // ROM and unmapped memory do not change.
    for (int32_t a : {0xFC0000, 0x500000}) {
        SCOPED_TRACE(a);
        g_memoryViewStart = g_memoryCaret = a;
        const uint8_t before = DebuggerPage::PeekByte(a);
        page.OnKeyDown(0x02);
        page.OnKeyDown(0x03);
        EXPECT_EQ(DebuggerPage::PeekByte(a), before);
    }
    EXPECT_EQ(DebuggerPage::PeekByte(0x500000), 0xFF);

    // Arrows move the caret and scroll at the edges; Backspace only drops the nibble.
    g_memoryViewStart = g_memoryCaret = 0x10200;
    g_memoryLowNibble = false;
    const struct {
        int key;
        int32_t caret, view;
        int caretX, caretY;
    } moves[] = {
        {Key::Left, 0x101FF, 0x101FF, 64, 0},   {Key::Right, 0x10200, 0x101FF, 88, 0},
        {Key::Down, 0x10208, 0x101FF, 88, 16},  {Key::Up, 0x10200, 0x101FF, 88, 0},
        {Key::Up, 0x101F8, 0x101F7, 88, 0},     {Key::PageDown, 0x10278, 0x10277, 88, 0},
        {Key::PageUp, 0x101F8, 0x101F7, 88, 0},
    };
    for (const auto& m : moves) {
        page.OnKeyDown(m.key);
        EXPECT_EQ(g_memoryCaret, m.caret) << m.key;
        EXPECT_EQ(g_memoryViewStart, m.view) << m.key;
        EXPECT_EQ(page.memory.caretX, m.caretX) << m.key;
        EXPECT_EQ(page.memory.caretY, m.caretY) << m.key;
    }
    for (int key : {Key::Backspace, Key::Delete}) {
        page.OnKeyDown(0x02);
        page.OnKeyDown(key);
        EXPECT_FALSE(g_memoryLowNibble);
        EXPECT_EQ(g_memoryCaret, 0x101F8);
        EXPECT_EQ(page.memory.caretX, 88);
    }
    // The last byte's low nibble leaves the caret one row below the dump.
    g_memoryCaret = 0x101F7 + 127;
    page.OnKeyDown(0x02);
    page.OnKeyDown(0x02);
    EXPECT_EQ(g_memoryViewStart, 0x101F7);
    EXPECT_EQ(page.memory.caretY, 256);
}

TEST_F(DebuggerPageTest, KeysOfOnePaneOnly) {
    g_memoryViewStart = g_memoryCaret = 0x10200;
    DebuggerPage page;
    const uint8_t before = DebuggerPage::PeekByte(0x10200);
    page.OnKeyDown(0x02);       // a digit in the disassembly pane
    page.OnKeyDown(Key::Left);  // an arrow it does not use
    page.OnKeyDown(0x39);       // space: no key of the page
    EXPECT_EQ(DebuggerPage::PeekByte(0x10200), before);
    EXPECT_EQ(g_memoryCaret, 0x10200);
    EXPECT_FALSE(g_memoryLowNibble);

    page.OnKeyDown(Key::Tab);
    EXPECT_EQ(g_debuggerPane, PaneMemory);
    EXPECT_EQ(page.titles[2].runs[0].bg, DebuggerColour::ActiveTitle);
    page.OnKeyDown(Key::Down);  // the memory pane's Down
    EXPECT_EQ(g_disasmViewStart, 0x10000);
    EXPECT_EQ(g_memoryCaret, 0x10208);
    page.OnKeyDown(Key::Home);
    EXPECT_EQ(g_memoryCaret, 0x10208);
    page.OnKeyDown(Key::Tab);
    EXPECT_EQ(g_debuggerPane, PaneDisassembly);
}

TEST_F(DebuggerPageTest, MouseFormulas) {
    g_memoryViewStart = g_memoryCaret = 0x10200;
    DebuggerPage page;
    const Rect mem = DebuggerPage::PaneRect(DebuggerId::Memory);
    const Rect dis = DebuggerPage::PaneRect(DebuggerId::Disassembly);
    auto event = [](HostEvent::Type type, const Rect& r, int x, int y) {
        HostEvent e{};
        e.type = type;
        e.button = 1;
        e.x = r.x + x;
        e.y = r.y + y;
        return e;
    };
    // The memory pane: a press picks the byte under it and makes the pane active.
    page.OnEvent(event(HostEvent::MouseDown, mem, 64 + 24 * 3 + 23, 16 * 2 + 15), true);
    EXPECT_EQ(g_memoryCaret, 0x10200 + 3 + 16);
    EXPECT_EQ(g_debuggerPane, PaneMemory);
    EXPECT_EQ(page.memory.caretX, 64 + 24 * 3);
    EXPECT_EQ(page.memory.caretY, 32);
    const struct {
        int x, y;
        bool held;
        int32_t caret;
    } drags[] = {
        {64, 0, true, 0x10200},
        {255, 255, true, 0x10200 + 7 + 15 * 8},
        {256, 16, true, 0x10200 + 7 + 15 * 8},   // the character column
        {63, 16, true, 0x10200 + 7 + 15 * 8},    // the address column
        {100, 16, false, 0x10200 + 7 + 15 * 8},  // a move without the button
        {100, 16, true, 0x10200 + 1 + 8},
    };
    for (const auto& d : drags) {
        page.OnEvent(event(HostEvent::MouseMove, mem, d.x, d.y), d.held);
        EXPECT_EQ(g_memoryCaret, d.caret) << d.x << "," << d.y;
    }

    // The disassembly pane: a press in the margin toggles the row's breakpoint.
    page.OnEvent(event(HostEvent::MouseDown, dis, 63, 2 * 16 + 8), true);
    EXPECT_EQ(g_debuggerPane, PaneDisassembly);
    ASSERT_EQ(g_breakpointCount, 1);
    EXPECT_EQ(g_breakpoints[0], 0x10006);
    ASSERT_EQ(page.disassembly.discs.size(), 1u);
    EXPECT_EQ(page.disassembly.discs[0].top, 2 * 16 + 2);
    page.OnEvent(event(HostEvent::MouseMove, dis, 10, 16), true);  // moves do nothing here
    page.OnEvent(event(HostEvent::MouseDown, dis, 64, 16), true);  // outside the margin
    EXPECT_EQ(g_breakpointCount, 1);
    HostEvent right = event(HostEvent::MouseDown, dis, 10, 2 * 16);
    right.button = 3;
    page.OnEvent(right, false);
    EXPECT_EQ(g_breakpointCount, 1);
    page.OnEvent(event(HostEvent::MouseDown, dis, 0, 2 * 16), true);  // the second press removes it
    EXPECT_EQ(g_breakpointCount, 0);
    EXPECT_TRUE(page.disassembly.discs.empty());
    EXPECT_TRUE(page.breakpointLines.empty());
}

// A counting read handler over the bytes the memory pane shows: an idle
// menu with the page open must not read them.
int g_countedReads = 0;
uint32_t CountingRead(uint32_t, const MemoryRegion*, int32_t) {
    ++g_countedReads;
    return 0x4242;
}

TEST_F(DebuggerPageTest, NoReadsWhileIdle) {
    std::vector<MemoryRegion> list = {{0x10200, 0x1027F, {}, 0}};
    list[0].handler.read = CountingRead;
    for (const MemoryRegion* r = g_cpu.supervisorRegions.readWord;; ++r) {
        list.push_back(*r);
        if (r->first == RegionListEnd) break;
    }
    const MemoryRegion* saved = g_cpu.supervisorRegions.readWord;
    g_cpu.supervisorRegions.readWord = list.data();
    g_memoryViewStart = g_memoryCaret = 0x10200;
    g_menuPage = MenuPageDebugger;
    App::SetRunState(RunState::Menu);
    g_runStateEntered = -1;
    ASSERT_TRUE(App::RunTurn());  // the menu opens on the page
    ASSERT_EQ(g_currentPage, MenuPageDebugger);
    const int afterDrawing = g_countedReads;
    EXPECT_GT(afterDrawing, 0);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(App::RunTurn());
    EXPECT_EQ(g_countedReads, afterDrawing);
    g_cpu.supervisorRegions.readWord = saved;
}
}  // namespace
