// Disassembler: the exact text and length of every instruction family and
// addressing mode, the register lists, the tables, and bounded output over
// all 65536 opcodes.
#include "debugger/disassembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A few words of emulated memory at one address; everything else reads as
// unmapped memory does (all ones).
struct TestMemory {
    // The address of words[0]. TestByte compares only its low 24 bits, so a base of 0xFFFFFFF0
    // serves reads at 0xFFFFF0.
    uint32_t base = 0;
    // Words in ascending address order, high byte first. The size sets where mapped memory ends:
    // two words at 0x3000 map 0x3000 to 0x3003, and 0x3004 is already unmapped.
    std::vector<uint16_t> words;
};
// The reader is handed over as a plain function and receives nothing but an address, so the memory
// it serves has to be global. Contents outlive a test: a test that disassembles must set base and
// words first, or it decodes what the previous one left.
TestMemory g_memory;

// Returns the byte at an address, or -1 where nothing is mapped. The result is signed so that -1
// stays distinct from a mapped 0xFF.
int TestByte(uint32_t address) {
    // Models the 24-bit address bus: 0xFF000010 and 0x10 name the same byte.
    address &= 0xffffff;
    // The subtraction is unsigned, so an address below the base wraps to a huge offset and the
    // single test below rejects both sides. With base 0x1000, address 0xFFF gives 0xFFFFFFFF,
    // whose half is far beyond any word count used here. A block must not run past 0xFFFFFF,
    // because the offset is not masked again and the part from 0 on would count as unmapped.
    const uint32_t offset = address - (g_memory.base & 0xffffff);
    if (offset / 2 >= g_memory.words.size()) return -1;
    const uint16_t word = g_memory.words[offset / 2];
    // Big-endian order: the even offset holds the high byte. For 0x4E71 at 0x3000, 0x3000 gives
    // 0x4E and 0x3001 gives 0x71.
    return (offset & 1) ? (word & 0xff) : (word >> 8);
}

// The reader given to the disassembler. It builds the word from two separate byte reads, so an odd
// address works and may straddle two stored words: with 0x4E71, 0x4E75 at 0x3000, the word at
// 0x3001 is 0x714E.
uint32_t ReadTestWord(uint32_t address) {
    const int high = TestByte(address);
    const int low = TestByte(address + 1);
    // Completely unmapped memory returns 32 set bits, which no mapped word can equal: a stored
    // 0xFFFF comes back as 0x0000FFFF.
    if (high < 0 && low < 0) return 0xffffffffu;
    // A word with one mapped byte counts as mapped, and the absent half reads as 0xFF. At the last
    // byte 0x75 of a block the result is 0x75FF.
    return (static_cast<uint32_t>(high < 0 ? 0xff : high) << 8) | static_cast<uint32_t>(low < 0 ? 0xff : low);
}

// Formats words for failure messages only; no expectation depends on it. The result keeps a blank
// after the last word, as in "4E71 4E75 ", and is empty for no words.
std::string Hex(const std::vector<uint16_t>& words) {
    std::string out;
    // Four digits, a blank and the terminator take 6 bytes, and a uint16_t cannot print more
    // digits than that.
    char buffer[8];
    for (uint16_t w : words) {
        std::snprintf(buffer, sizeof buffer, "%04X ", w);
        out += buffer;
    }
    return out;
}

// Routes the disassembler's reads to g_memory for the length of one test. The tests of tables and
// register lists below use plain TEST, since they decode nothing from memory.
class DisassemblerTest : public ::testing::Test {
protected:
    void SetUp() override { Disassembler::SetWordReader(ReadTestWord); }
    // The reader is global state of the disassembler, so it is reset here; otherwise later tests
    // in the same program would go on reading g_memory.
    void TearDown() override { Disassembler::SetWordReader(nullptr); }

    // Disassembles the words placed at an address; returns the text and the
    // number of bytes consumed.
    static std::string At(uint32_t address, const std::vector<uint16_t>& words, int* length) {
        // Both assignments must come before the decoding, which reads through g_memory. Replacing
        // the whole vector also drops the words of the case before, so a read past this case finds
        // unmapped memory instead of leftovers.
        g_memory.base = address;
        g_memory.words = words;
        // The return value is the address after the instruction and the text is left in
        // g_disasmLine, so one call yields both results.
        const int32_t next = Disassembler::DisassembleAt(static_cast<int32_t>(address));
        *length = static_cast<int>(static_cast<uint32_t>(next) - address);
        // The conversion to std::string copies the line, because the next call writes its text
        // into the same global buffer.
        return g_disasmLine;
    }
};

// One row of the golden table: where the words stand, the words themselves and the line expected
// for them.
struct GoldenCase {
    // The address matters because PC-relative operands and branches are printed as absolute
    // targets, counted from the extension word. 4A7A 0010 at 0x1000 gives 0x1002 + 0x10 = $1012.
    // In 0C7A 0005 0010 the immediate comes first, so the displacement stands at 0x1004 and the
    // target is $1014. At address 0, 4A7B 0080 gives 2 - 0x80, printed as $FFFFFF82.
    uint32_t address;
    std::vector<uint16_t> words;  // the opcode and exactly the words it takes
    // Compared exactly, blanks included, so the column padding is part of the expectation: "sbcd
    // d1,d0" has two blanks where "sbcd    -(a1),-(a0)" has four.
    const char* text;
};

// Every case's words are exactly what the instruction consumes; the memory
// after them is unmapped, so a formatter that reads too much or too little
// fails on its length.
const GoldenCase kGolden[] = {
    // Operand modes, through tst.
    {0x1000, {0x4a43}, "tst.w   d3"},
    {0x1000, {0x4a4a}, "tst.w   a2"},
    {0x1000, {0x4a51}, "tst.w   (a1)"},
    {0x1000, {0x4a5f}, "tst.w   (a7)+"},
    {0x1000, {0x4a64}, "tst.w   -(a4)"},
    {0x1000, {0x4a6d, 0x0010}, "tst.w   +$10(a5)"},
    {0x1000, {0x4a6d, 0xfffe}, "tst.w   -$2(a5)"},
    {0x1000, {0x4a6d, 0x8000}, "tst.w   -$8000(a5)"},
    {0x1000, {0x4a70, 0x9804}, "tst.w   +$4(a0,a1.l)"},
    {0x1000, {0x4a76, 0x30ff}, "tst.w   -$1(a6,d3.w)"},
    {0x1000, {0x4a70, 0x7080}, "tst.w   -$80(a0,d7.w)"},
    {0x1000, {0x4a70, 0x0000}, "tst.w   +$0(a0,d0.w)"},
    {0x1000, {0x4a78, 0x8000}, "tst.w   $FFFF8000.W"},
    {0x1000, {0x4a78, 0x7fff}, "tst.w   $7FFF.W"},
    {0x1000, {0x4a79, 0x00fc, 0x0030}, "tst.w   $FC0030"},
    {0x1000, {0x4a7a, 0x0010}, "tst.w   $1012(pc)"},
    {0x1000, {0x4a7a, 0xfff0}, "tst.w   $FF2(pc)"},
    {0x1000, {0x4a7b, 0xa8fe}, "tst.w   $1000(pc,a2)"},
    {0x0000, {0x4a7b, 0x0080}, "tst.w   $FFFFFF82(pc,d0)"},
    {0x1000, {0x4a3c, 0xab12}, "tst.b   #$12"},
    {0x1000, {0x4a7c, 0x1234}, "tst.w   #$1234"},
    {0x1000, {0x4abc, 0x1234, 0x5678}, "tst.l   #$12345678"},
    {0x1000, {0x4a7d}, "tst.w   ????"},
    {0x1000, {0x4a7f}, "tst.w   ????"},
    // Line 0: immediates, status register forms, movep, bit operations.
    {0x1000, {0x0000, 0xab12}, "ori.b   #$12,d0"},
    {0x1000, {0x0250, 0x1234}, "andi.w  #$1234,(a0)"},
    {0x1000, {0x0081, 0x1234, 0x5678}, "ori.l   #$12345678,d1"},
    {0x1000, {0x04b9, 0x0000, 0x0001, 0x00fc, 0x0000}, "subi.l  #$1,$FC0000"},
    {0x1000, {0x066b, 0x0005, 0xfff8}, "addi.w  #$5,-$8(a3)"},
    {0x1000, {0x0c7a, 0x0005, 0x0010}, "cmpi.w  #$5,$1014(pc)"},
    {0x1000, {0x0a41, 0xffff}, "eori.w  #$FFFF,d1"},
    {0x1000, {0x003c, 0x001f}, "ori.b    #$1F,ccr"},
    {0x1000, {0x027c, 0x2700}, "andi.w   #$2700,sr"},
    {0x1000, {0x0a3c, 0x0004}, "eori.b   #$4,ccr"},
    {0x1000, {0x0a7c, 0x0700}, "eori.w   #$700,sr"},
    {0x1000, {0x067c, 0x1234}, "addi.w   #$1234,"},
    {0x1000, {0x0c3c, 0x00ff}, "cmpi.b   #$FF,"},
    {0x1000, {0x043c, 0x0001}, "subi.b   #$1,"},
    {0x1000, {0x00bc, 0x1234, 0x5678}, "ori.l    #$12345678,"},
    {0x1000, {0x0188, 0x0000}, "movep   d0,(a0)"},
    {0x1000, {0x03c9, 0x0010}, "movep.l d1,+$10(a1)"},
    {0x1000, {0x0548, 0xfffe}, "movep.l -$2(a0),d2"},
    {0x1000, {0x0108, 0x0004}, "movep   +$4(a0),d0"},
    {0x1000, {0x0310}, "btst    d1,(a0)"},
    {0x1000, {0x0f40}, "bchg    d7,d0"},
    {0x1000, {0x05a8, 0x0002}, "bclr    d2,+$2(a0)"},
    {0x1000, {0x0fc0}, "bset    d7,d0"},
    {0x1000, {0x013c, 0xab12}, "btst    d0,#$12"},
    {0x1000, {0x0800, 0x0003}, "btst    #$3,d0"},
    // The static form with an immediate operand (executed by the processor):
    // the operand is one word, the byte the bit is tested in.
    {0x1000, {0x083c, 0x0003, 0x0008}, "btst    #$3,#$8"},
    {0x1000, {0x086d, 0x0001, 0x0010}, "bchg    #$1,+$10(a5)"},
    {0x1000, {0x0890, 0x0007}, "bclr    #$7,(a0)"},
    {0x1000, {0x08f9, 0x1107, 0x00ff, 0x8000}, "bset    #$7,$FF8000"},
    {0x1000, {0x00c0}, "dc.w    $C0"},
    {0x1000, {0x0cff}, "dc.w    $CFF"},
    {0x1000, {0x0e50}, "dc.w    $E50"},
    // Lines 1-3: move, with movea as move to an address register.
    {0x1000, {0x1001}, "move.b  d1,d0"},
    {0x1000, {0x103c, 0x12ff}, "move.b  #$FF,d0"},
    {0x1000, {0x303c, 0x1234}, "move.w  #$1234,d0"},
    {0x1000, {0x203c, 0x1234, 0x5678}, "move.l  #$12345678,d0"},
    {0x1000, {0x23f9, 0x0001, 0x0000, 0x0002, 0x0000}, "move.l  $10000,$20000"},
    {0x1000, {0x3b7a, 0x0010, 0x0020}, "move.w  $1012(pc),+$20(a5)"},
    {0x1000, {0x3040}, "move.w  d0,a0"},
    {0x1000, {0x2a48}, "move.l  a0,a5"},
    {0x1000, {0x11b0, 0x1001, 0x80fe}, "move.b  +$1(a0,d1.w),-$2(a0,a0.w)"},
    // Line 4.
    {0x1000, {0x4000}, "negx.b  d0"},
    {0x1000, {0x42a7}, "clr.l   -(a7)"},
    {0x1000, {0x4450}, "neg.w   (a0)"},
    {0x1000, {0x4601}, "not.b   d1"},
    {0x1000, {0x4a80}, "tst.l   d0"},
    {0x1000, {0x40c0}, "move.w  sr,d0"},
    {0x1000, {0x42e7}, "move.b  ccr,-(a7)"},
    {0x1000, {0x44fc, 0xff10}, "move.b  #$10,ccr"},
    {0x1000, {0x46fc, 0x2700}, "move.w  #$2700,sr"},
    {0x1000, {0x4190}, "chk     (a0),d0"},
    {0x1000, {0x4fbc, 0x0010}, "chk     #$10,d7"},
    {0x1000, {0x41f9, 0x00fc, 0x0000}, "lea     $FC0000,a0"},
    {0x1000, {0x4ffa, 0x0010}, "lea     $1012(pc),a7"},
    {0x1000, {0x4800}, "nbcd.b  d0"},
    {0x1000, {0x4840}, "swap    d0"},
    {0x1000, {0x4848}, "swap    d0"},
    {0x1000, {0x4850}, "pea     (a0)"},
    {0x1000, {0x487a, 0x0004}, "pea     $1006(pc)"},
    {0x1000, {0x4881}, "ext.w   d1"},
    {0x1000, {0x48c2}, "ext.l   d2"},
    {0x1000, {0x48e7, 0xfffe}, "movem.l d0-a6,-(a7)"},
    {0x1000, {0x48e7, 0x8000}, "movem.l d0,-(a7)"},
    {0x1000, {0x48e7, 0x0001}, "movem.l a7,-(a7)"},
    {0x1000, {0x48e7, 0x0180}, "movem.l d7-a0,-(a7)"},
    {0x1000, {0x48e7, 0xffff}, "movem.l d0-a7,-(a7)"},
    {0x1000, {0x48e0, 0xdb6d}, "movem.l d0-d1/d3-d4/d6-d7/a1-a2/a4-a5/a7,-(a0)"},
    {0x1000, {0x48a7, 0x0000}, "movem.w ,-(a7)"},
    {0x1000, {0x48d0, 0xb6db}, "movem.l d0-d1/d3-d4/d6-d7/a1-a2/a4-a5/a7,(a0)"},
    {0x1000, {0x48b8, 0x0003, 0x1234}, "movem.w d0-d1,$1234.W"},
    {0x1000, {0x4cd8, 0x0180}, "movem.l (a0)+,d7-a0"},
    {0x1000, {0x4cdf, 0xffff}, "movem.l (a7)+,d0-a7"},
    {0x1000, {0x4c98, 0x0000}, "movem.w (a0)+,"},
    {0x1000, {0x4cb9, 0x0101, 0x00fc, 0x0000}, "movem.w $FC0000,d0/a0"},
    {0x1000, {0x4cfa, 0x8001, 0x0010}, "movem.l $1014(pc),d0/a7"},
    {0x1000, {0x4ad0}, "tas     (a0)"},
    {0x1000, {0x4afc}, "illegal"},
    {0x1000, {0x4eb9, 0x00fc, 0x0030}, "jsr     $FC0030"},
    {0x1000, {0x4ed0}, "jmp     (a0)"},
    {0x1000, {0x4efb, 0x0006}, "jmp     $1008(pc,d0)"},
    {0x1000, {0x4ebc, 0x1234, 0x5678}, "jsr     #$12345678"},
    {0x1000, {0x4100}, "dc.w    $4100"},
    {0x1000, {0x4f7f}, "dc.w    $4F7F"},
    {0x1000, {0x4c40}, "dc.w    $4C40"},
    {0x1000, {0x4e00}, "dc.w    $4E00"},
    // The 0x4e40 group.
    {0x1000, {0x4e41}, "trap    #1"},
    {0x1000, {0x4e4f}, "trap    #15"},
    {0x1000, {0x4e56, 0xfff8}, "link    a6,-#$8"},
    {0x1000, {0x4e50, 0x0010}, "link    a0,+#$10"},
    {0x1000, {0x4e5e}, "unlk    a6"},
    {0x1000, {0x4e60}, "move.l  a0,usp"},
    {0x1000, {0x4e6f}, "move.l  usp,a7"},
    {0x1000, {0x4e70}, "reset"},
    {0x1000, {0x4e71}, "nop"},
    {0x1000, {0x4e72, 0x2700}, "stop    #$2700"},
    {0x1000, {0x4e72, 0x0000}, "stop    #$   0"},
    {0x1000, {0x4e73}, "rte"},
    {0x1000, {0x4e74, 0x0004}, "rtd     +#$4"},
    {0x1000, {0x4e74, 0xfffc}, "rtd     -#$4"},
    {0x1000, {0x4e75}, "rts"},
    {0x1000, {0x4e76}, "trapv"},
    {0x1000, {0x4e77}, "rtr"},
    {0x1000, {0x4e7a, 0x0000}, "movec   sfc,d0"},
    {0x1000, {0x4e7a, 0x1801}, "movec   vbr,d1"},
    {0x1000, {0x4e7a, 0x0002}, "movec   ???,d0"},
    {0x1000, {0x4e7b, 0x8800}, "movec   a0,usp"},
    {0x1000, {0x4e7b, 0x7001}, "movec   d7,dfc"},
    {0x1000, {0x4e78}, "dc.w    $4E78"},
    {0x1000, {0x4e79}, "dc.w    $4E79"},
    {0x1000, {0x4e7c}, "dc.w    $4E7C"},
    {0x1000, {0x4e7f}, "dc.w    $4E7F"},
    // Line 5.
    {0x1000, {0x5080}, "addq.l  #8,d0"},
    {0x1000, {0x5348}, "subq.w  #1,a0"},
    {0x1000, {0x5e39, 0x0000, 0x1000}, "addq.b  #7,$1000"},
    {0x1000, {0x51c8, 0xfffc}, "dbra    d0,$FFE"},
    {0x1000, {0x50c9, 0x0010}, "dbt     d1,$1012"},
    {0x1000, {0x5fcf, 0x0000}, "dble    d7,$1002"},
    {0x1000, {0x50c0}, "st      d0"},
    {0x1000, {0x51c0}, "sf      d0"},
    {0x1000, {0x57d0}, "seq     (a0)"},
    {0x1000, {0x5ef8, 0x8000}, "sgt     $FFFF8000.W"},
    // Line 6: the short form adds to the address after the opcode, the word
    // form to the address of the displacement word.
    {0x1000, {0x6004}, "bra.s   $1006"},
    {0x1000, {0x60ff}, "bra.s   $1001"},
    {0x1000, {0x6600, 0x0010}, "bne     $1012"},
    {0x1000, {0x6f80}, "ble.s   $F82"},
    {0x1000, {0x61fe}, "bsr     $1000"},
    {0x1000, {0x6100, 0xfffe}, "bsr     $1000"},
    {0x0000, {0x6000, 0x8000}, "bra     $FFFF8002"},
    // Line 7.
    {0x1000, {0x70ff}, "moveq   #$FF,d0"},
    {0x1000, {0x7e01}, "moveq   #$1,d7"},
    {0x1000, {0x7100}, "dc.w    $7100"},
    // Line 8.
    {0x1000, {0x8041}, "or.w    d1,d0"},
    {0x1000, {0x803c, 0x00f0}, "or.b    #$F0,d0"},
    {0x1000, {0x80fc, 0x0003}, "divu    #$3,d0"},
    {0x1000, {0x81c1}, "divs    d1,d0"},
    {0x1000, {0x8101}, "sbcd  d1,d0"},
    {0x1000, {0x8109}, "sbcd    -(a1),-(a0)"},
    {0x1000, {0x8110}, "or.b    d0,(a0)"},
    {0x1000, {0x8150}, "or.w    d0,(a0)"},
    {0x1000, {0x83b9, 0x0001, 0x0000}, "or.l    d1,$10000"},
    {0x1000, {0x8140}, "????"},
    {0x1000, {0x8188}, "????"},
    // Line 9.
    {0x1000, {0x9081}, "sub.l   d1,d0"},
    {0x1000, {0x90c8}, "suba.w  a0,a0"},
    {0x1000, {0x93fc, 0x0001, 0x0000}, "suba.l  #$10000,a1"},
    {0x1000, {0x9101}, "subx.b  d1,d0"},
    {0x1000, {0x9349}, "subx.w  -(a1),-(a1)"},
    {0x1000, {0x9181}, "subx.l  d1,d0"},
    {0x1000, {0x9150}, "sub.w   d0,(a0)"},
    // Line B.
    {0x1000, {0xb041}, "cmp.w   d1,d0"},
    {0x1000, {0xb0bc, 0x0001, 0x0000}, "cmp.l   #$10000,d0"},
    {0x1000, {0xb0fc, 0x0010}, "cmpa.w  #$10,a0"},
    {0x1000, {0xb1fc, 0x0001, 0x0000}, "cmpa.l  #$10000,a0"},
    {0x1000, {0xb109}, "cmpm.b  (a1)+,(a0)+"},
    {0x1000, {0xb34a}, "cmpm.w  (a2)+,(a1)+"},
    {0x1000, {0xb141}, "eor.w   d0,d1"},
    {0x1000, {0xb390}, "eor.l   d1,(a0)"},
    // Line C.
    {0x1000, {0xc041}, "and.w   d1,d0"},
    {0x1000, {0xc0fc, 0x0003}, "mulu    #$3,d0"},
    {0x1000, {0xc1c1}, "muls    d1,d0"},
    {0x1000, {0xc101}, "abcd  d1,d0"},
    {0x1000, {0xc109}, "abcd    -(a1),-(a0)"},
    {0x1000, {0xc141}, "exg     d0,d1"},
    {0x1000, {0xc149}, "exg     a0,a1"},
    {0x1000, {0xc189}, "exg     d0,a1"},
    {0x1000, {0xc181}, "and.l   d0,d1"},
    {0x1000, {0xc150}, "and.w   d0,(a0)"},
    // Line D.
    {0x1000, {0xd081}, "add.l   d1,d0"},
    {0x1000, {0xd0fc, 0x1234}, "adda.w  #$1234,a0"},
    {0x1000, {0xd1fc, 0x0001, 0x0002}, "adda.l  #$10002,a0"},
    {0x1000, {0xd101}, "addx.b  d1,d0"},
    {0x1000, {0xd18a}, "addx.l  -(a2),-(a0)"},
    {0x1000, {0xd150}, "add.w   d0,(a0)"},
    // Line E.
    {0x1000, {0xe048}, "lsr.w   #$8,d0"},
    {0x1000, {0xe3a1}, "asl.l   d1,d1"},
    {0x1000, {0xe51a}, "rol.b   #$2,d2"},
    {0x1000, {0xe430}, "roxr.b  d2,d0"},
    {0x1000, {0xe1d0}, "asl     (a0)"},
    {0x1000, {0xe0d0}, "asr     (a0)"},
    {0x1000, {0xe3e8, 0x0010}, "lsl     +$10(a0)"},
    {0x1000, {0xe5f9, 0x0000, 0x1000}, "roxl    $1000"},
    {0x1000, {0xe6d8}, "ror     (a0)+"},
    {0x1000, {0xe8c0}, "dc.w    $E8C0"},
    {0x1000, {0xefff}, "dc.w    $EFFF"},
    // Lines A and F.
    {0x1000, {0xa000}, "dc.w    $A000"},
    {0x1000, {0xa92f}, "dc.w    $A92F"},
    {0x1000, {0xf000}, "dc.w    $F000"},
    {0x1000, {0xffff}, "dc.w    $FFFF"},
};

// Uses EXPECT throughout, so one wrong row does not hide the ones after it. The words go into the
// message because several rows share a mnemonic and the text alone may not identify the row.
TEST_F(DisassemblerTest, GoldenTable) {
    for (const GoldenCase& c : kGolden) {
        int length = 0;
        const std::string text = At(c.address, c.words, &length);
        EXPECT_EQ(text, c.text) << "words " << Hex(c.words);
        // The expected length comes from the row itself, two bytes a word: the five words of
        // move.l $10000,$20000 must consume 10 bytes. A row with a word too many or too few
        // therefore fails even when its text is right.
        EXPECT_EQ(length, static_cast<int>(2 * c.words.size())) << "words " << Hex(c.words) << "-> " << text;
    }
}

// Checks the running address that the calls share. DisassembleNext continues from it, and
// DisassembleAt moves it as well, so a Next after an At goes on behind the instruction just shown.
TEST_F(DisassemblerTest, GetAddressAndNextFollowTheInstructions) {
    g_memory.base = 0x2000;
    // Three instructions of 10, 2 and 6 bytes, which gives the boundaries 0x200A, 0x200C and
    // 0x2012 expected below. 0x2012 is also the first unmapped address.
    g_memory.words = {0x23f9, 0x0001, 0x0000, 0x0002, 0x0000, 0x4e71, 0x0081, 0x1234, 0x5678};
    Disassembler::SetAddress(0x2000);
    // DisassembleNext returns C text, so STREQ is needed to compare the characters; EXPECT_EQ
    // would compare pointers.
    EXPECT_STREQ(Disassembler::DisassembleNext(), "move.l  $10000,$20000");
    EXPECT_EQ(Disassembler::GetAddress(), 0x200a);
    EXPECT_STREQ(Disassembler::DisassembleNext(), "nop");
    EXPECT_EQ(Disassembler::GetAddress(), 0x200c);
    // Passes the address explicitly although it equals the current one. What counts is the step
    // after it, which must start at 0x2012.
    EXPECT_EQ(Disassembler::DisassembleAt(0x200c), 0x2012);
    EXPECT_STREQ(g_disasmLine, "ori.l   #$12345678,d1");
    // Past the end: unmapped memory is a line F word.
    EXPECT_STREQ(Disassembler::DisassembleNext(), "dc.w    $FFFF");
    // An unmapped word still advances the address by 2, from 0x2012 to 0x2014, so a listing that
    // runs off mapped memory keeps moving.
    EXPECT_EQ(Disassembler::GetAddress(), 0x2014);
}

// Covers the edges of the address space: nothing mapped, odd addresses, an instruction cut off by
// the end of memory, a set top byte, and the wrap to 0.
TEST_F(DisassemblerTest, UnmappedAndOddAddressesReadSafely) {
    g_memory.base = 0x3000;
    g_memory.words = {0x4e71, 0x4e75};
    Disassembler::SetAddress(0x100000);
    // Two unmapped words joined into a long. Each contributes only its low 16 bits, 0xFFFF and
    // 0xFFFF, and the address moves on by 4 as it would for mapped data.
    EXPECT_EQ(Disassembler::FetchLong(), 0xffffffffu);
    EXPECT_EQ(Disassembler::GetAddress(), 0x100004);
    // An odd address is not corrected: the words there are made of the bytes
    // at a and a + 1 (0x71 0x4e, then 0x75 and unmapped 0xff).
    EXPECT_EQ(Disassembler::DisassembleAt(0x3001), 0x3003);
    // 0x714E has bit 8 set, which moveq does not allow, so the word is listed as data, like $7100
    // in the golden table.
    EXPECT_STREQ(g_disasmLine, "dc.w    $714E");
    EXPECT_EQ(Disassembler::DisassembleAt(0x3003), 0x3005);
    // The low byte FF comes from the address after the block; only 0x75 is stored.
    EXPECT_STREQ(g_disasmLine, "dc.w    $75FF");
    // Extension words beyond the mapped words read as 0xffff.
    g_memory.words = {0x0081};
    // Base is still 0x3000, and only the opcode is mapped now. The long immediate is taken from
    // unmapped memory, yet the length stays 2 + 4 = 6 bytes.
    EXPECT_EQ(Disassembler::DisassembleAt(0x3000), 0x3006);
    EXPECT_STREQ(g_disasmLine, "ori.l   #$FFFFFFFF,d1");
    // The address is kept as given; only the reader uses its low 24 bits.
    g_memory.base = 0x10;
    g_memory.words = {0x4e71};
    // The reader masks 0xFF000010 to 0x10 and finds the nop, while the returned address keeps its
    // top byte. The casts are needed because both values exceed the positive range of int32_t.
    EXPECT_EQ(Disassembler::DisassembleAt(static_cast<int32_t>(0xff000010u)), static_cast<int32_t>(0xff000012u));
    EXPECT_STREQ(g_disasmLine, "nop");
    // -2 is 0xFFFFFFFE, so adding the 2 bytes of the word wraps to 0. The read itself goes to
    // 0xFFFFFE, far from the one word mapped at 0x10.
    EXPECT_EQ(Disassembler::DisassembleAt(-2), 0);
    EXPECT_STREQ(g_disasmLine, "dc.w    $FFFF");
}

// FormatRegisterList joins neighbouring registers into runs. The numbering goes straight from d7
// to a0, so a run may cross that border: 0x0180 has bits 7 and 8 set and prints d7-a0.
TEST(DisassemblerRegisterList, Runs) {
    struct Case {
        // Bit 0 is d0, bit 7 is d7, bit 8 is a0 and bit 15 is a7. For example 0x202F sets bits
        // 0-3, 5 and 13, which gives d0-d3/d5/a5.
        uint16_t mask;
        const char* text;
    };
    const Case cases[] = {
        {0x0000, ""},
        {0x0001, "d0"},
        {0x8000, "a7"},
        {0x0003, "d0-d1"},
        {0x00ff, "d0-d7"},
        {0xff00, "a0-a7"},
        {0x0180, "d7-a0"},
        {0xffff, "d0-a7"},
        {0x8001, "d0/a7"},
        {0x5555, "d0/d2/d4/d6/a0/a2/a4/a6"},
        {0x202f, "d0-d3/d5/a5"},
        {0xb6db, "d0-d1/d3-d4/d6-d7/a1-a2/a4-a5/a7"},
    };
    for (const Case& c : cases) {
        char buffer[kDisasmRegisterListSize];
        // The filling makes a missing terminator visible. With mask 0 the function must still
        // write the zero byte, and in a buffer that happened to hold zeros its absence would go
        // unnoticed.
        std::memset(buffer, 'x', sizeof buffer);
        Disassembler::FormatRegisterList(c.mask, buffer);
        EXPECT_STREQ(buffer, c.text) << "mask " << std::hex << c.mask;
    }
    // Ties the buffer size to the longest possible list. A pair of registers and the gap after it
    // use 3 bits for 6 characters, so 16 bits hold five pairs and one single register: 5 * 6 + 2 =
    // 32 characters, plus the terminator, 33.
    EXPECT_EQ(std::strlen("d0-d1/d3-d4/d6-d7/a1-a2/a4-a5/a7") + 1, static_cast<size_t>(kDisasmRegisterListSize));
}

// movem to -(An) stores its mask in the opposite order, with bit 0 for a7, and must be reversed
// before formatting. That is why 48E7 8000 lists d0 in the golden table, and 48E0 with DB6D lists
// the same registers as 48D0 with B6DB.
TEST(DisassemblerRegisterList, ReverseMask) {
    EXPECT_EQ(Disassembler::ReverseMask(0x0001), 0x8000);
    EXPECT_EQ(Disassembler::ReverseMask(0x8000), 0x0001);
    EXPECT_EQ(Disassembler::ReverseMask(0xb6db), 0xdb6d);
    EXPECT_EQ(Disassembler::ReverseMask(0x00ff), 0xff00);
    EXPECT_EQ(Disassembler::ReverseMask(0x0000), 0x0000);
    // Reversing twice must give the mask back. The odd step samples 226 masks with varied low
    // bits. The counter is 32 bits wide because a uint16_t could never reach the limit 0x10000.
    for (uint32_t mask = 0; mask < 0x10000; mask += 0x0123)
        EXPECT_EQ(Disassembler::ReverseMask(Disassembler::ReverseMask(static_cast<uint16_t>(mask))), mask);
}

// Checks the lookup tables directly, so a wrong entry shows up even where no golden row passes
// through it.
TEST(DisassemblerTables, UndefinedGroupsAndImmediateSizes) {
    int undefined = 0;
    for (DisasmFormatter f : g_disasmMainTable) {
        // Stops at the first null entry, since formatters are called through this table and a null
        // one would crash the decoding.
        ASSERT_NE(f, nullptr);
        if (f == Disassembler::FormatUndefined) ++undefined;
    }
    // The exact count guards against an instruction group losing its formatter, or an undefined
    // one gaining one, without notice. A deliberate change to the table has to change this number
    // too.
    EXPECT_EQ(undefined, 197);
    int undefined4E40 = 0;
    // The comparison adds 0 or 1 for each entry.
    for (DisasmFormatter f : g_disasmGroup4E40Table) undefined4E40 += f == Disassembler::FormatUndefined;
    EXPECT_EQ(undefined4E40, 6);
    for (DisasmFormatter f : g_disasmEaTable) EXPECT_NE(f, nullptr);

    struct Case {
        // Any opcode of the group will do: the table is indexed by the upper ten bits, so 0x203C
        // and 0x2000 share entry 0x80.
        uint16_t opcode;
        // Operand size in bytes. A byte immediate still occupies a whole word, of which the low
        // half is shown: 103C 12FF prints #$FF. A 0 does not mean that no immediate can follow:
        // the group of 0x4E80 holds 0, yet 4EBC in the golden table consumes a long.
        uint8_t size;
    };
    const Case cases[] = {
        {0x0000, 1}, {0x0040, 2}, {0x0080, 4}, {0x00c0, 0}, {0x0100, 1}, {0x0800, 1}, {0x1000, 1}, {0x2000, 4},
        {0x3000, 2}, {0x40c0, 2}, {0x42c0, 1}, {0x44c0, 1}, {0x46c0, 2}, {0x4180, 2}, {0x41c0, 4}, {0x4800, 1},
        {0x4840, 4}, {0x4880, 2}, {0x48c0, 4}, {0x4ac0, 1}, {0x4c80, 2}, {0x4cc0, 4}, {0x4e40, 2}, {0x4e80, 0},
        {0x4ec0, 0}, {0x5000, 1}, {0x5180, 4}, {0x50c0, 0}, {0x6000, 0}, {0x7000, 4}, {0x7100, 0}, {0x8000, 1},
        {0x80c0, 2}, {0x81c0, 2}, {0x9100, 1}, {0x91c0, 4}, {0xb0c0, 2}, {0xb1c0, 4}, {0xb180, 4}, {0xc1c0, 2},
        {0xd1c0, 4}, {0xd0c0, 2}, {0xe080, 4}, {0xe0c0, 2}, {0xe8c0, 0}, {0xa000, 0}, {0xf000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_disasmImmediateSize[c.opcode >> 6], c.size) << "opcode " << std::hex << c.opcode;
}

// Over every opcode and several fillings of the extension words: the text
// fits its buffer, the length is whole words within the longest instruction,
// and the operands start at column 8 except where the formats say otherwise.
TEST_F(DisassemblerTest, EveryOpcodeIsBoundedAndAligned) {
    // Chosen for extremes: zero and all ones, displacement bytes of -$80 and +$7F, and 0xB6DB, the
    // mask of the longest register list. Reversed for -(An), that mask becomes 0xDB6D, which also
    // needs 32 characters.
    const uint16_t fills[] = {0x0000, 0xffff, 0x8080, 0x7f7f, 0xb6db};
    // The second address is negative as int32_t and makes nearby PC-relative targets print with
    // eight digits. The longest instruction ends at 0xFFFFFFFA, so the address itself does not
    // wrap.
    const uint32_t addresses[] = {0x1000, 0xfffffff0u};
    for (uint32_t address : addresses) {
        for (uint16_t fill : fills) {
            for (uint32_t opcode = 0; opcode < 0x10000; ++opcode) {
                g_memory.base = address;
                // Six words are one more than the longest instruction takes, so extension words
                // come from the filling and not from unmapped memory.
                g_memory.words = {static_cast<uint16_t>(opcode), fill, fill, fill, fill, fill};
                const int32_t next = Disassembler::DisassembleAt(static_cast<int32_t>(address));
                // Computed unsigned, so the length comes out right for the high address as well.
                const uint32_t length = static_cast<uint32_t>(next) - address;
                // strnlen stops at the end of the buffer. If the terminator is missing it returns
                // the full size, and the next check fails instead of the scan running on.
                const size_t size = strnlen(g_disasmLine, sizeof g_disasmLine);
                ASSERT_LT(size, sizeof g_disasmLine) << std::hex << opcode;
                // The upper limit is reached by move.l with two absolute long addresses: one
                // opcode word and four address words, 10 bytes.
                ASSERT_TRUE(length >= 2 && length <= 10 && length % 2 == 0)
                    << std::hex << opcode << " length " << length;
                const std::string text = g_disasmLine;
                // The mnemonic ends at the first blank, and the operands begin at the next
                // character that is not blank. "tst.w   d3" has its blank at 5 and its operand at
                // column 8.
                const size_t blank = text.find(' ');
                if (blank == std::string::npos) continue;  // nop, rts, illegal, ????
                const size_t column = text.find_first_not_of(' ', blank);
                size_t expected = 8;
                // The mask leaves out the register fields and bit 14, so one test covers both
                // 0x8100 (sbcd) and 0xC100 (abcd). 0x8109, the memory form, keeps bit 3 and stays
                // at column 8.
                if ((opcode & 0xb1f8) == 0x8100) expected = 6;  // abcd, sbcd register form
                // Selects immediate operations whose destination field is itself the immediate
                // mode, 0x3C, in a byte, word or long size. 0x003C, "ori.b    #$1F,ccr", matches.
                // 0x083C, btst with a static bit number, is excluded by the last term and 0x013C,
                // btst with a register, by bit 8; both stay at column 8.
                if (opcode < 0x0e00 && (opcode & 0x013f) == 0x003c && (opcode & 0xc0) != 0xc0 &&
                    (opcode & 0x0e00) != 0x0800)
                    expected = 9;  // immediate to ccr/sr and the other immediate destinations
                // ASSERT ends the test at the first mismatch. With ten passes over 65536 opcodes,
                // one wrong format could otherwise flood the output with failures.
                ASSERT_EQ(column, expected) << std::hex << opcode << ": " << text;
            }
        }
    }
}

}  // namespace
