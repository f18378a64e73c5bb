// 68000 disassembler: the module state, the entry points, the 64 operand
// formatters, the instruction formatters and the tables that choose them.
// Extension words are consumed in the order the 68000 places them after the
// opcode, so the length of a line equals the bytes the processor takes.
#include "debugger/disassembler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cpu/cpu.h"

// Each call to DisassembleNext turns the instruction at the current address into one line of text.
// It reads the opcode word, steps the address past it and calls the formatter that the main table
// holds for the opcode's top ten bits. That formatter pulls any extension words through NextWord,
// formats operands into one shared buffer through the table of 64 effective-address formatters,
// and writes the finished text to a second buffer, which is then copied to the line buffer. The
// state lives in globals, so a result lasts only until the next call and two disassemblies cannot
// be interleaved.
int32_t g_disasmAddress = 0;
uint16_t g_disasmOpcode = 0;
// The line is what callers receive, the text is what a formatter writes, and the operand is what
// an effective-address formatter writes. They are separate because the operand is an input while
// the text is being printed.
char g_disasmLine[kDisasmLineSize] = {};
char g_disasmText[kDisasmLineSize] = {};
char g_disasmOperand[kDisasmOperandSize] = {};
// Two characters per register and no separators, so register n starts at index 2n: a0 is register
// 8 and starts at index 16. The 33rd byte is the terminating zero. The order matches the bits of
// an unreversed movem mask.
const char g_disasmRegisterNames[33] = "d0d1d2d3d4d5d6d7a0a1a2a3a4a5a6a7";

namespace {

uint32_t ReadThroughCpu(uint32_t address) { return Cpu::DebugReadWord(address); }

// Words are read through this pointer, so a caller can disassemble from a source other than the
// processor's memory. SetWordReader keeps it from being null, and the callers here call it without
// a check.
DisasmWordReader g_wordReader = ReadThroughCpu;

// The 68000 address of the next word to be read. Address arithmetic is done
// unsigned so that it wraps instead of overflowing.
uint32_t Here() { return static_cast<uint32_t>(g_disasmAddress); }

// Advancing the address on each read is what keeps the length of a line right: a formatter has to
// call this once for each extension word, in instruction order, and before printing whatever
// depends on the word.
uint16_t NextWord() {
    const uint32_t address = Here();
    g_disasmAddress = static_cast<int32_t>(address + 2);
    return static_cast<uint16_t>(g_wordReader(address));
}

// The text is cut to fit the buffer. Arguments may point into g_disasmOperand but not into
// g_disasmText itself, since vsnprintf must not read from the buffer it is writing. The format
// attribute lets the compiler check the arguments.
[[gnu::format(printf, 1, 2)]] void Text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_disasmText, sizeof g_disasmText, format, args);
    va_end(args);
}

// There is one operand buffer, so a second operand overwrites the first. A formatter with two
// memory operands has to copy the first away, as FormatMove does.
[[gnu::format(printf, 1, 2)]] void Operand(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_disasmOperand, sizeof g_disasmOperand, format, args);
    va_end(args);
}

// Bits 11-9 are not always a register: FormatImmediate and FormatUnary use them to choose the
// operation, and addq, subq and the shifts use them as a count in which 0 means 8.
int Rx() { return (g_disasmOpcode >> 9) & 7; }
int Ry() { return g_disasmOpcode & 7; }
int Mode() { return (g_disasmOpcode >> 3) & 7; }
int SizeField() { return (g_disasmOpcode >> 6) & 3; }
int Opmode() { return (g_disasmOpcode >> 6) & 7; }
// The same four bits index the branch, set and decrement name tables, so those three arrays must
// keep the processor's condition order.
int Condition() { return (g_disasmOpcode >> 8) & 15; }
int Line() { return g_disasmOpcode >> 12; }
// Modes 0 and 1 in the ea field: the register and memory forms of the
// extended instructions (addx, subx, abcd, sbcd) live there.
bool IsXForm() { return (g_disasmOpcode & 0x30) == 0; }

// Formats the opcode's own effective-address field (bits 5-0).
void SourceOperand() { g_disasmEaTable[g_disasmOpcode & 0x3f](); }

// Displacements are printed as a sign and a hexadecimal magnitude: the word $FFF8 becomes -8 and
// prints as -$8. The values come from 8-bit or 16-bit words widened to int, so negating even
// -32768 cannot overflow.
char Sign(int value) { return value < 0 ? '-' : '+'; }
unsigned Magnitude(int value) { return static_cast<unsigned>(value < 0 ? -value : value); }
// Bit 15 of an extension word tells address from data register and bits 14-12 give its number.
// Indexed operands and movec share this layout, so both use these helpers.
char IndexKind(uint16_t extension) { return (extension & 0x8000) ? 'a' : 'd'; }
int IndexRegister(uint16_t extension) { return (extension >> 12) & 7; }

// Conditions 0 and 1 differ between the three tables: they are bra and bsr for branches, but true
// and false for the other two. For the decrement form, false is shown under its usual name dbra.
const char* const kBranchNames[16] = {"bra", "bsr", "bhi", "bls", "bcc", "bcs", "bne", "beq",
                                      "bvc", "bvs", "bpl", "bmi", "bge", "blt", "bgt", "ble"};
// The two-letter names are padded to three characters so that the operand column stays fixed.
const char* const kSetNames[16] = {"st ", "sf ", "shi", "sls", "scc", "scs", "sne", "seq",
                                   "svc", "svs", "spl", "smi", "sge", "slt", "sgt", "sle"};
const char* const kDecrementNames[16] = {"dbt ", "dbra", "dbhi", "dbls", "dbcc", "dbcs", "dbne", "dbeq",
                                         "dbvc", "dbvs", "dbpl", "dbmi", "dbge", "dblt", "dbgt", "dble"};
const char* const kBitNames[4] = {"btst", "bchg", "bclr", "bset"};

}  // namespace

namespace Disassembler {

// One instance exists for each value of the six-bit field, with mode and register fixed at compile
// time. Only modes 5, 6 and 7 have extension words. The others leave the address alone, which lets
// some callers format an operand they then do not print.
template <int Index>
void FormatOperand() {
    constexpr int mode = Index >> 3;
    constexpr int reg = Index & 7;
    if constexpr (mode == 0) {
        Operand("d%d", reg);
    } else if constexpr (mode == 1) {
        Operand("a%d", reg);
    } else if constexpr (mode == 2) {
        Operand("(a%d)", reg);
    } else if constexpr (mode == 3) {
        Operand("(a%d)+", reg);
    } else if constexpr (mode == 4) {
        Operand("-(a%d)", reg);
    } else if constexpr (mode == 5) {
        // The int16_t cast sign-extends the word. With $FFFC and a0 the result is -$4(a0).
        const int d = static_cast<int16_t>(NextWord());
        Operand("%c$%X(a%d)", Sign(d), Magnitude(d), reg);
    } else if constexpr (mode == 6) {
        // The low byte is a signed displacement, bit 11 picks a long or word index, and the top
        // four bits name the index register. For example, $1804 with a0 gives +$4(a0,d1.l).
        const uint16_t w = NextWord();
        const int d = static_cast<int8_t>(w & 0xff);
        Operand("%c$%X(a%d,%c%d.%c)", Sign(d), Magnitude(d), reg, IndexKind(w), IndexRegister(w),
                (w & 0x0800) ? 'l' : 'w');
    } else if constexpr (reg == 0) {
        // abs.W is sign-extended: show the address the processor reaches.
        const uint16_t w = NextWord();
        // A word with bit 15 set has four hexadecimal digits, so putting FFFF in front gives the
        // full 32-bit address: $8800 prints as $FFFF8800.W, while $0420 prints as $420.W.
        Operand("$%s%X.W", (w & 0x8000) ? "FFFF" : "", static_cast<unsigned>(w));
    } else if constexpr (reg == 1) {
        Operand("$%X", static_cast<unsigned>(FetchLong()));
    } else if constexpr (reg == 2) {
        // The base has to be taken before NextWord moves the address, because the processor counts
        // from the extension word itself. With that word at $1002 and a displacement of $10, the
        // target shown is $1012. Using Here also stays right when an immediate word comes first,
        // as in a static bit test.
        const uint32_t base = Here();
        const int d = static_cast<int16_t>(NextWord());
        Operand("$%X(pc)", static_cast<unsigned>(base + static_cast<uint32_t>(d)));
    } else if constexpr (reg == 3) {
        const uint32_t base = Here();
        const uint16_t w = NextWord();
        const int d = static_cast<int8_t>(w & 0xff);
        Operand("$%X(pc,%c%d)", static_cast<unsigned>(base + static_cast<uint32_t>(d)), IndexKind(w), IndexRegister(w));
    } else if constexpr (reg == 4) {
        // An immediate operand's length depends on the instruction and not on the operand field,
        // so it is looked up by opcode group. A wrong entry there would shift the following lines
        // of the disassembly.
        uint32_t value;
        switch (g_disasmImmediateSize[g_disasmOpcode >> 6]) {
            // A byte immediate still takes a whole word in the instruction stream, and only its
            // low half counts.
            case 1: value = NextWord() & 0xff; break;
            case 2: value = NextWord(); break;
            default: value = FetchLong(); break;
        }
        Operand("#$%X", static_cast<unsigned>(value));
    } else {
        Operand("????");
    }
}

}  // namespace Disassembler

namespace {

using Disassembler::FormatRegisterList;
using Disassembler::FormatUndefined;
using Disassembler::ReverseMask;

// Line 0 -------------------------------------------------------------------

// ori, andi, subi, addi, eori, cmpi; the immediate comes before the operand.
void FormatImmediate() {
    // The rows are indexed by bits 11-9. Rows 4 and 7 and size 3 are never reached, because
    // ClassifyGroup sends those opcodes elsewhere.
    static const char* const kNames[8][3] = {{"ori.b ", "ori.w ", "ori.l "},
                                             {"andi.b", "andi.w", "andi.l"},
                                             {"subi.b", "subi.w", "subi.l"},
                                             {"addi.b", "addi.w", "addi.l"},
                                             {"", "", ""},
                                             {"eori.b", "eori.w", "eori.l"},
                                             {"cmpi.b", "cmpi.w", "cmpi.l"},
                                             {"", "", ""}};
    const int operation = Rx();
    const int size = SizeField();
    const char* name = kNames[operation][size];
    // The immediate has to be read before SourceOperand runs, since the operand's own extension
    // words follow it. In $0C68 $0005 $0010 the first extension word is the value and the second
    // the displacement, giving "cmpi.w  #$5,+$10(a0)".
    uint32_t value;
    if (size == 2) {
        value = Disassembler::FetchLong();
    } else {
        value = NextWord();
        if (size == 0) value &= 0xff;
    }
    // This returns before SourceOperand, which for this field would read a second immediate and
    // lengthen the line. The words $007C $0700 give ori.w with #$700,sr and a length of four
    // bytes.
    if ((g_disasmOpcode & 0x3f) == 0x3c) {
        // The immediate mode as destination names the status register: ccr for
        // the byte and sr for the word forms of ori, andi and eori.
        const bool logical = operation == 0 || operation == 1 || operation == 5;
        const char* target = !logical ? "" : size == 0 ? "ccr" : size == 1 ? "sr" : "";
        Text("%s   #$%X,%s", name, static_cast<unsigned>(value), target);
        return;
    }
    SourceOperand();
    Text("%s  #$%X,%s", name, static_cast<unsigned>(value), g_disasmOperand);
}

// Bit 8 set in line 0: btst/bchg/bclr/bset with a data register, or movep
// when the mode field is 1.
void FormatBitDynamicOrMovep() {
    if (Mode() == 1) {
        // Bit 6 chooses the long form and bit 7 the direction, set for register to memory. These
        // bits select the operation in the bit instructions, so the mode test has to come first.
        const char* size = (g_disasmOpcode & 0x40) ? ".l" : "  ";
        const int d = static_cast<int16_t>(NextWord());
        char memory[kDisasmOperandSize];
        if (d == 0)
            std::snprintf(memory, sizeof memory, "(a%d)", Ry());
        else
            std::snprintf(memory, sizeof memory, "%c$%X(a%d)", Sign(d), Magnitude(d), Ry());
        if (g_disasmOpcode & 0x80)
            Text("movep%s d%d,%s", size, Rx(), memory);
        else
            Text("movep%s %s,d%d", size, memory, Rx());
        return;
    }
    SourceOperand();
    Text("%s    d%d,%s", kBitNames[SizeField()], Rx(), g_disasmOperand);
}

// 0x0800-0x08ff: the bit-number word comes before the operand's words.
void FormatBitStatic() {
    const unsigned bit = NextWord() & 0xff;
    SourceOperand();
    Text("%s    #$%X,%s", kBitNames[SizeField()], bit, g_disasmOperand);
}

// Lines 1 to 3 -------------------------------------------------------------

void FormatMove() {
    // Indexed by line number: 1 is byte, 2 is long and 3 is word. An address register as
    // destination is still shown as move, not movea.
    static const char* const kNames[4] = {"", "move.b", "move.l", "move.w"};
    // The source goes first because its extension words come before the destination's.
    SourceOperand();
    char source[kDisasmOperandSize];
    // The copy is needed because the destination formatter writes to the same buffer. For $2080
    // the source is d0, the destination index is $10, and the line reads "move.l  d0,(a0)".
    std::memcpy(source, g_disasmOperand, sizeof source);
    // The destination field has its mode in bits 8-6 and its register in 11-9.
    g_disasmEaTable[((g_disasmOpcode >> 3) & 0x38) | Rx()]();
    Text("%s  %s,%s", kNames[Line()], source, g_disasmOperand);
}

// Line 4 -------------------------------------------------------------------

// negx, clr, neg, not, tst (bits 11-9 = 0, 1, 2, 3, 5).
void FormatUnary() {
    static const char* const kNames[8][3] = {{"negx.b", "negx.w", "negx.l"},
                                             {"clr.b ", "clr.w ", "clr.l "},
                                             {"neg.b ", "neg.w ", "neg.l "},
                                             {"not.b ", "not.w ", "not.l "},
                                             {"", "", ""},
                                             {"tst.b ", "tst.w ", "tst.l "},
                                             {"", "", ""},
                                             {"", "", ""}};
    // ClassifyGroup sends only rows 0 to 3 and 5 with sizes 0 to 2 here, so the empty names are
    // not used.
    SourceOperand();
    Text("%s  %s", kNames[Rx()][SizeField()], g_disasmOperand);
}

// Size 3 of negx, clr, neg, not: move from sr, move from ccr (68010),
// move to ccr, move to sr.
void FormatMoveStatus() {
    // Formatting the operand first suits both directions, as the status register has no extension
    // word. An immediate source works too: $46FC $2700 gives "move.w  #$2700,sr".
    SourceOperand();
    switch (Rx()) {
        case 0: Text("move.w  sr,%s", g_disasmOperand); break;
        case 1: Text("move.b  ccr,%s", g_disasmOperand); break;
        case 2: Text("move.b  %s,ccr", g_disasmOperand); break;
        default: Text("move.w  %s,sr", g_disasmOperand); break;
    }
}

void FormatChk() {
    SourceOperand();
    Text("chk     %s,d%d", g_disasmOperand, Rx());
}

void FormatLea() {
    SourceOperand();
    Text("lea     %s,a%d", g_disasmOperand, Rx());
}

void FormatNbcd() {
    SourceOperand();
    Text("nbcd.b  %s", g_disasmOperand);
}

void FormatSwapOrPea() {
    SourceOperand();
    if (IsXForm())
        Text("swap    d%d", Ry());
    else
        Text("pea     %s", g_disasmOperand);
}

// 0x4880-0x48ff: ext in mode 0, else movem from registers; the mask word
// comes first. The predecrement form lists a7 in bit 0.
void FormatExtOrMovemToMemory() {
    // Within this group bit 6 alone gives the size, clear for word and set for long. The mode test
    // below must come before the mask is read, because ext has no extension word.
    const char size = (g_disasmOpcode & 0x40) ? 'l' : 'w';
    if (Mode() == 0) {
        Text("ext.%c   d%d", size, Ry());
        return;
    }
    const uint16_t mask = NextWord();
    char list[kDisasmRegisterListSize];
    if (Mode() == 4) {
        // The operand is printed here directly, as predecrement takes no extension words.
        // Reversing the mask lets one list formatter serve both orders: $C000 becomes $0003 and
        // prints as d0-d1.
        FormatRegisterList(ReverseMask(mask), list);
        Text("movem.%c %s,-(a%d)", size, list, Ry());
        return;
    }
    FormatRegisterList(mask, list);
    SourceOperand();
    Text("movem.%c %s,%s", size, list, g_disasmOperand);
}

void FormatMovemToRegisters() {
    const char size = (g_disasmOpcode & 0x40) ? 'l' : 'w';
    // The mask comes before the operand's extension words here as well, although the list is
    // printed last. It is never reversed, since loading has no predecrement form.
    const uint16_t mask = NextWord();
    char list[kDisasmRegisterListSize];
    FormatRegisterList(mask, list);
    SourceOperand();
    Text("movem.%c %s,%s", size, g_disasmOperand, list);
}

// 0x4ac0-0x4aff. The one opcode of tas with an immediate operand is the
// ILLEGAL instruction; it has no operand and takes no extension word.
void FormatTasOrIllegal() {
    if (g_disasmOpcode == 0x4afc) {
        Text("illegal");
        return;
    }
    SourceOperand();
    Text("tas     %s", g_disasmOperand);
}

void FormatJsr() {
    SourceOperand();
    Text("jsr     %s", g_disasmOperand);
}

void FormatJmp() {
    SourceOperand();
    Text("jmp     %s", g_disasmOperand);
}

// The 0x4e40 group -----------------------------------------------------------

void FormatTrap() { Text("trap    #%d", g_disasmOpcode & 15); }

void FormatLink() {
    // The displacement is normally negative, to reserve stack space: $FFF8 with a6 gives "link
    // a6,-#$8".
    const int d = static_cast<int16_t>(NextWord());
    Text("link    a%d,%c#$%X", Ry(), Sign(d), Magnitude(d));
}

void FormatUnlk() { Text("unlk    a%d", Ry()); }
void FormatMoveToUsp() { Text("move.l  a%d,usp", Ry()); }
void FormatMoveFromUsp() { Text("move.l  usp,a%d", Ry()); }
void FormatReset() { Text("reset"); }
void FormatNop() { Text("nop"); }
void FormatStop() { Text("stop    #$%4X", static_cast<unsigned>(NextWord())); }
void FormatRte() { Text("rte"); }

void FormatRtd() {
    const int d = static_cast<int16_t>(NextWord());
    Text("rtd     %c#$%X", Sign(d), Magnitude(d));
}

void FormatRts() { Text("rts"); }
void FormatTrapv() { Text("trapv"); }
void FormatRtr() { Text("rtr"); }

// The register number is the low twelve bits of the movec extension word. The top four bits name
// the general register and are read by the two callers.
const char* ControlRegisterName(uint16_t extension) {
    switch (extension & 0x0fff) {
        case 0x000: return "sfc";
        case 0x001: return "dfc";
        case 0x800: return "usp";
        case 0x801: return "vbr";
        default: return "???";
    }
}

void FormatMovecFromControl() {
    const uint16_t w = NextWord();
    Text("movec   %s,%c%d", ControlRegisterName(w), IndexKind(w), IndexRegister(w));
}

void FormatMovecToControl() {
    const uint16_t w = NextWord();
    Text("movec   %c%d,%s", IndexKind(w), IndexRegister(w), ControlRegisterName(w));
}

// Line 5 -------------------------------------------------------------------

void FormatAddqSubq() {
    static const char* const kNames[2][3] = {{"addq.b", "addq.w", "addq.l"}, {"subq.b", "subq.w", "subq.l"}};
    // The three-bit field cannot hold 8, so 0 stands for it: $5080 is "addq.l  #8,d0".
    const int quick = Rx() == 0 ? 8 : Rx();
    SourceOperand();
    Text("%s  #%d,%s", kNames[(g_disasmOpcode >> 8) & 1][SizeField()], quick, g_disasmOperand);
}

void FormatSccOrDbcc() {
    // For dbcc the mode is 1, which reads no extension word, so the address still points at the
    // displacement when the base is taken below.
    SourceOperand();
    if (Mode() == 1) {
        // The base is the address of the displacement word, the opcode's address plus 2. A loop at
        // $1000 with displacement $FFFE therefore goes back to $1000.
        const uint32_t base = Here();
        const int d = static_cast<int16_t>(NextWord());
        Text("%s    d%d,$%X", kDecrementNames[Condition()], Ry(),
             static_cast<unsigned>(base + static_cast<uint32_t>(d)));
        return;
    }
    Text("%s     %s", kSetNames[Condition()], g_disasmOperand);
}

// Line 6 -------------------------------------------------------------------

void FormatBranch() {
    const int cc = Condition();
    const int shortDisplacement = static_cast<int8_t>(g_disasmOpcode & 0xff);
    // Both branch forms count from the address after the opcode word, so the base is saved before
    // a word displacement is read.
    const uint32_t base = Here();
    // A zero low byte means that a 16-bit displacement follows. Otherwise the byte is the whole
    // signed distance: $66FA at $1000 has base $1002 and displacement -6, so it prints "bne.s
    // $FFC".
    if (shortDisplacement == 0) {
        const int d = static_cast<int16_t>(NextWord());
        Text("%s     $%X", kBranchNames[cc], static_cast<unsigned>(base + static_cast<uint32_t>(d)));
        return;
    }
    const unsigned target = base + static_cast<uint32_t>(shortDisplacement);
    if (cc == 1)
        Text("%s     $%X", kBranchNames[cc], target);
    else
        Text("%s.s   $%X", kBranchNames[cc], target);
}

// Line 7 -------------------------------------------------------------------

void FormatMoveq() { Text("moveq   #$%X,d%d", g_disasmOpcode & 0xffu, Rx()); }

// Lines 8, 9, B, C, D ------------------------------------------------------

// The five-character name of the plain operation of a line, by size.
const char* AluName(int line, int size) {
    static const char* const kNames[5][3] = {{"or.b ", "or.w ", "or.l "},
                                             {"sub.b", "sub.w", "sub.l"},
                                             {"cmp.b", "cmp.w", "cmp.l"},
                                             {"and.b", "and.w", "and.l"},
                                             {"add.b", "add.w", "add.l"}};
    // The size must be 0 to 2. Callers pass the opmode directly for opmodes 0-2 and the opmode
    // less 4 for 4-6, having handled 3 and 7 elsewhere.
    switch (line) {
        case 0x8: return kNames[0][size];
        case 0x9: return kNames[1][size];
        case 0xb: return kNames[2][size];
        case 0xc: return kNames[3][size];
        default: return kNames[4][size];
    }
}

// Opmodes 0-2: <ea>,Dn.
void FormatToDataRegister() {
    SourceOperand();
    Text("%s   %s,d%d", AluName(Line(), Opmode()), g_disasmOperand, Rx());
}

// Opmodes 4-6 without a special form: Dn,<ea>.
void FromDataRegisterText(const char* name) { Text("%s   d%d,%s", name, Rx(), g_disasmOperand); }

// Opmodes 3 and 7 of lines 8 and C.
void FormatDivideMultiply() {
    // Opmode 3 is the unsigned form and 7 the signed one. Both take a word source, which is why
    // ClassifyGroup gives the group an immediate size of 2.
    const bool isSigned = Opmode() == 7;
    const char* name = Line() == 0x8 ? (isSigned ? "divs" : "divu") : (isSigned ? "muls" : "mulu");
    SourceOperand();
    Text("%s    %s,d%d", name, g_disasmOperand, Rx());
}

// Opmodes 3 and 7 of lines 9, B and D: suba, cmpa, adda.
void FormatAddressArithmetic() {
    // The second index is the comparison's result: opmode 3 gives 0 for the word form and 7 gives
    // 1 for the long form.
    static const char* const kNames[3][2] = {{"suba.w", "suba.l"}, {"cmpa.w", "cmpa.l"}, {"adda.w", "adda.l"}};
    const int row = Line() == 0x9 ? 0 : Line() == 0xb ? 1 : 2;
    SourceOperand();
    Text("%s  %s,a%d", kNames[row][Opmode() == 7], g_disasmOperand, Rx());
}

// addx, subx, abcd, sbcd: source Ry first, destination Rx second. The BCD
// forms have four-letter names and no size; their register form keeps two
// blanks, so its operands start at column 6.
void ExtendedText(const char* name, bool bcd) {
    if (g_disasmOpcode & 0x08)
        Text(bcd ? "%s    -(a%d),-(a%d)" : "%s  -(a%d),-(a%d)", name, Ry(), Rx());
    else
        Text("%s  d%d,d%d", name, Ry(), Rx());
}

void FormatOrSbcd() {
    // Formatting the operand before the form is known costs nothing: modes 0 and 1 read no
    // extension words, and the other modes need the operand. The four formatters after this one
    // use the same order.
    SourceOperand();
    const int size = Opmode() - 4;
    if (!IsXForm()) {
        FromDataRegisterText(AluName(0x8, size));
    } else if (size == 0) {
        ExtendedText("sbcd", true);
    } else {
        Text("????");
    }
}

void FormatSubSubx() {
    static const char* const kExtended[3] = {"subx.b", "subx.w", "subx.l"};
    SourceOperand();
    const int size = Opmode() - 4;
    if (IsXForm())
        ExtendedText(kExtended[size], false);
    else
        FromDataRegisterText(AluName(0x9, size));
}

void FormatCmpmEor() {
    static const char* const kCompare[3] = {"cmpm.b", "cmpm.w", "cmpm.l"};
    static const char* const kEor[3] = {"eor.b", "eor.w", "eor.l"};
    SourceOperand();
    const int size = Opmode() - 4;
    // Only mode 1 is the compare form here. Mode 0 is a real eor between data registers, so
    // IsXForm, which accepts both modes, would be the wrong test.
    if (Mode() == 1)
        Text("%s  (a%d)+,(a%d)+", kCompare[size], Ry(), Rx());
    else
        FromDataRegisterText(kEor[size]);
}

void FormatAndAbcdExg() {
    SourceOperand();
    const int size = Opmode() - 4;
    // The register forms are carved out of the and encodings by size: size 0 is abcd, size 1
    // exchanges two registers of the same kind, and size 2 with mode 1 exchanges a data with an
    // address register. What remains is an ordinary and.
    if (size == 0 && IsXForm()) {
        ExtendedText("abcd", true);
    } else if (size == 1 && IsXForm()) {
        const char kind = (g_disasmOpcode & 0x08) ? 'a' : 'd';
        Text("exg     %c%d,%c%d", kind, Rx(), kind, Ry());
    } else if (size == 2 && Mode() == 1) {
        Text("exg     d%d,a%d", Rx(), Ry());
    } else {
        FromDataRegisterText(AluName(0xc, size));
    }
}

void FormatAddAddx() {
    static const char* const kExtended[3] = {"addx.b", "addx.w", "addx.l"};
    SourceOperand();
    const int size = Opmode() - 4;
    if (IsXForm())
        ExtendedText(kExtended[size], false);
    else
        FromDataRegisterText(AluName(0xd, size));
}

// Line E -------------------------------------------------------------------

void FormatShiftRegister() {
    static const char* const kPrefixes[4] = {"as", "ls", "rox", "ro"};
    static const char* const kSuffixes[2][3] = {{"r.b", "r.w", "r.l"}, {"l.b", "l.w", "l.l"}};
    char count[16];
    // Bit 5 tells whether bits 11-9 name a register holding the count or are the count itself,
    // with 0 meaning 8. For instance, $E188 gives "lsl.l   #$8,d0".
    if (g_disasmOpcode & 0x20)
        std::snprintf(count, sizeof count, "d%d,d%d", Rx(), Ry());
    else
        std::snprintf(count, sizeof count, "#$%X,d%d", Rx() == 0 ? 8 : Rx(), Ry());
    char name[8];
    // The operation is in bits 4-3, the direction in bit 8 and the size in bits 7-6. The name is
    // built from parts and padded to eight characters to keep the operand column.
    std::snprintf(name, sizeof name, "%s%s", kPrefixes[(g_disasmOpcode >> 3) & 3],
                  kSuffixes[(g_disasmOpcode >> 8) & 1][SizeField()]);
    Text("%-8s%s", name, count);
}

void FormatShiftMemory() {
    // The memory forms keep the operation in bits 10-9, not 4-3, because the low six bits hold the
    // effective address. With bit 8 as the direction, these three bits index the table directly.
    static const char* const kNames[8] = {"asr     ", "asl     ", "lsr     ", "lsl     ",
                                          "roxr    ", "roxl    ", "ror     ", "rol     "};
    SourceOperand();
    Text("%s%s", kNames[(g_disasmOpcode >> 8) & 7], g_disasmOperand);
}

// Tables -------------------------------------------------------------------

struct GroupEntry {
    // Formatter and immediate size are decided together so that the two tables built from them
    // cannot disagree about a group.
    DisasmFormatter format;
    uint8_t immediateSize;  // bytes of a # operand in this group, 0 for none
};

constexpr uint8_t BytesOfSize(int size) { return size == 0 ? 1 : size == 1 ? 2 : 4; }

// The formatter and immediate size of one group of 64 opcodes (opcode >> 6).
constexpr GroupEntry ClassifyGroup(int group) {
    const int line = group >> 6;
    const int rx = (group >> 3) & 7;  // opcode bits 11-9
    const int opmode = group & 7;     // opcode bits 8-6
    const int size = group & 3;       // opcode bits 7-6
    const bool bit8 = (group & 4) != 0;
    constexpr GroupEntry undefined{FormatUndefined, 0};
    switch (line) {
        case 0x0:
            // This test has to come before those on rx, which hold only while bit 8 is clear. With
            // bit 8 set, bits 11-9 are a data register and can have any value.
            if (bit8) return {FormatBitDynamicOrMovep, 1};
            // Static bit operations: an immediate operand (BTST #n,#imm) is one
            // word, a byte, as the processor takes it.
            if (rx == 4) return {FormatBitStatic, 1};
            if (rx == 7 || size == 3) return undefined;
            return {FormatImmediate, BytesOfSize(size)};
        case 0x1: return {FormatMove, 1};
        case 0x2: return {FormatMove, 4};
        case 0x3: return {FormatMove, 2};
        case 0x4:
            if (opmode == 6) return {FormatChk, 2};
            if (opmode == 7) return {FormatLea, 4};
            if (bit8) return undefined;
            switch (rx) {
                case 0:
                case 1:
                case 2:
                case 3:
                    if (size < 3) return {FormatUnary, BytesOfSize(size)};
                    return {FormatMoveStatus, static_cast<uint8_t>(rx == 0 || rx == 3 ? 2 : 1)};
                case 4:
                    if (size == 0) return {FormatNbcd, 1};
                    if (size == 1) return {FormatSwapOrPea, 4};
                    // Sizes 2 and 3 mean word and long in this group, so one is subtracted before
                    // the conversion to 2 or 4 bytes.
                    return {FormatExtOrMovemToMemory, BytesOfSize(size - 1)};
                case 5:
                    if (size < 3) return {FormatUnary, BytesOfSize(size)};
                    return {FormatTasOrIllegal, 1};
                case 6:
                    if (size < 2) return undefined;
                    return {FormatMovemToRegisters, BytesOfSize(size - 1)};
                default:
                    if (size == 0) return undefined;
                    // This group packs many instructions into its low six bits, which the main
                    // table does not see, so it goes on to a second table.
                    if (size == 1) return {Disassembler::FormatGroup4E40, 2};
                    return {size == 2 ? FormatJsr : FormatJmp, 0};
            }
        case 0x5:
            if (size < 3) return {FormatAddqSubq, BytesOfSize(size)};
            return {FormatSccOrDbcc, 0};
        case 0x6: return {FormatBranch, 0};
        case 0x7:
            if (bit8) return undefined;
            return {FormatMoveq, 4};
        case 0x8:
        case 0x9:
        case 0xb:
        case 0xc:
        case 0xd: {
            if (opmode < 3) return {FormatToDataRegister, BytesOfSize(opmode)};
            if (opmode == 3 || opmode == 7) {
                if (line == 0x8 || line == 0xc) return {FormatDivideMultiply, 2};
                return {FormatAddressArithmetic, static_cast<uint8_t>(opmode == 3 ? 2 : 4)};
            }
            const uint8_t bytes = BytesOfSize(opmode - 4);
            switch (line) {
                case 0x8: return {FormatOrSbcd, bytes};
                case 0x9: return {FormatSubSubx, bytes};
                case 0xb: return {FormatCmpmEor, bytes};
                case 0xc: return {FormatAndAbcdExg, bytes};
                default: return {FormatAddAddx, bytes};
            }
        }
        case 0xe:
            if (size < 3) return {FormatShiftRegister, BytesOfSize(size)};
            // Bit 5 of the group is opcode bit 11. It is clear for the eight memory shifts, which
            // leaves FormatShiftMemory a three-bit index.
            if ((group & 0x20) == 0) return {FormatShiftMemory, 2};
            return undefined;
        default:  // lines A and F
            return undefined;
    }
}

constexpr std::array<DisasmFormatter, 1024> BuildMainTable() {
    std::array<DisasmFormatter, 1024> table{};
    for (int group = 0; group < 1024; ++group) table[group] = ClassifyGroup(group).format;
    return table;
}

constexpr std::array<uint8_t, 1024> BuildImmediateSizes() {
    std::array<uint8_t, 1024> table{};
    for (int group = 0; group < 1024; ++group) table[group] = ClassifyGroup(group).immediateSize;
    return table;
}

// The index is the opcode's low six bits. The first five ranges carry a trap number or a register
// in their low bits, and the rest are single opcodes: $4E75 has index $35 and is rts.
constexpr DisasmFormatter Group4E40Entry(int index) {
    if (index < 0x10) return FormatTrap;
    if (index < 0x18) return FormatLink;
    if (index < 0x20) return FormatUnlk;
    if (index < 0x28) return FormatMoveToUsp;
    if (index < 0x30) return FormatMoveFromUsp;
    switch (index) {
        case 0x30: return FormatReset;
        case 0x31: return FormatNop;
        case 0x32: return FormatStop;
        case 0x33: return FormatRte;
        case 0x34: return FormatRtd;
        case 0x35: return FormatRts;
        case 0x36: return FormatTrapv;
        case 0x37: return FormatRtr;
        case 0x3a: return FormatMovecFromControl;
        case 0x3b: return FormatMovecToControl;
        default: return FormatUndefined;
    }
}

constexpr std::array<DisasmFormatter, 64> BuildGroup4E40Table() {
    std::array<DisasmFormatter, 64> table{};
    for (int index = 0; index < 64; ++index) table[index] = Group4E40Entry(index);
    return table;
}

// The integer sequence expands to one FormatOperand instance per index, in order, so an entry's
// position is the mode and register field it formats.
template <int... Index>
constexpr std::array<DisasmFormatter, 64> BuildEaTable(std::integer_sequence<int, Index...>) {
    return {Disassembler::FormatOperand<Index>...};
}

}  // namespace

// With constinit the tables are filled at compile time, so they can be used during static
// initialisation of other files.
constinit const std::array<DisasmFormatter, 1024> g_disasmMainTable = BuildMainTable();
constinit const std::array<DisasmFormatter, 64> g_disasmEaTable = BuildEaTable(std::make_integer_sequence<int, 64>());
constinit const std::array<DisasmFormatter, 64> g_disasmGroup4E40Table = BuildGroup4E40Table();
constinit const std::array<uint8_t, 1024> g_disasmImmediateSize = BuildImmediateSizes();

namespace Disassembler {

void SetAddress(int32_t address) { g_disasmAddress = address; }

int32_t GetAddress() { return g_disasmAddress; }

char* DisassembleNext() {
    // The address is moved past the opcode before the formatter runs, since NextWord and the
    // relative bases expect it to point at the first extension word.
    const uint32_t address = Here();
    g_disasmAddress = static_cast<int32_t>(address + 2);
    g_disasmLine[0] = '\0';
    g_disasmOpcode = static_cast<uint16_t>(g_wordReader(address));
    g_disasmMainTable[g_disasmOpcode >> 6]();
    std::snprintf(g_disasmLine, sizeof g_disasmLine, "%s", g_disasmText);
    return g_disasmLine;
}

// The returned address is that of the following instruction, so subtracting the argument gives the
// length in bytes. The text stays in g_disasmLine.
int32_t DisassembleAt(int32_t address) {
    SetAddress(address);
    DisassembleNext();
    return g_disasmAddress;
}

uint32_t FetchLong() {
    // The two reads are separate statements because C++ does not fix the order in which the
    // operands of | are evaluated, and the high word must be read first.
    const uint32_t high = NextWord();
    const uint32_t low = NextWord();
    return (high << 16) | low;
}

// Passing null restores reading through the processor.
void SetWordReader(DisasmWordReader reader) { g_wordReader = reader ? reader : ReadThroughCpu; }

void FormatGroup4E40() { g_disasmGroup4E40Table[g_disasmOpcode & 0x3f](); }

void FormatUndefined() { Text("dc.w    $%X", static_cast<unsigned>(g_disasmOpcode)); }

// Bit 0 is d0 and bit 15 is a7. The mask $0107 gives d0-d2/a0, and an empty mask gives an empty
// string. No length is checked: the longest list, five pairs and a single register, needs 33 bytes
// with its terminator.
void FormatRegisterList(uint16_t mask, char* buffer) {
    char* out = buffer;
    int runStart = -1;
    // Step 16 sees a clear bit and closes a run that ends at a7. A run goes on
    // from d7 to a0, so 0x0180 is the single run d7-a0.
    for (int i = 0; i <= 16; ++i) {
        const bool set = i < 16 && ((mask >> i) & 1);
        if (set) {
            if (runStart < 0) runStart = i;
            continue;
        }
        if (runStart < 0) continue;
        const int last = i - 1;
        *out++ = g_disasmRegisterNames[2 * runStart];
        *out++ = g_disasmRegisterNames[2 * runStart + 1];
        // A run of one register is written by its name alone, and two or more as first and last
        // with a dash.
        if (last > runStart) {
            *out++ = '-';
            *out++ = g_disasmRegisterNames[2 * last];
            *out++ = g_disasmRegisterNames[2 * last + 1];
        }
        *out++ = '/';
        runStart = -1;
    }
    // The test keeps an empty mask from stepping in front of the buffer.
    if (out != buffer) --out;  // drop the last separator
    *out = '\0';
}

uint16_t ReverseMask(uint16_t mask) {
    uint16_t reversed = 0;
    for (int i = 0; i < 16; ++i)
        if (mask & (1u << i)) reversed |= static_cast<uint16_t>(1u << (15 - i));
    return reversed;
}

}  // namespace Disassembler
