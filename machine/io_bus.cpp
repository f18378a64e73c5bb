// The I/O bus: page tables, page entries, wait cycles and the reset of the
// I/O register images. An access costs two or three table lookups.
#include "machine/io_bus.h"

#include "machine/io_registers.h"
#include "machine/mfp.h"
#include "config/settings.h"
#include "input/acia.h"
#include "input/keyboard_command_state.h"
#include "floppy/fdc.h"
#include "sound/dma_sound.h"
#include "sound/ym_registers.h"
#include "video/blitter.h"
#include "video/frame_renderer.h"
#include "video/shifter.h"

namespace {

constexpr int32_t MfpWaitCycles = 4;
constexpr int32_t YmWaitCycles = 4;

// Wait cycles are taken from what the processor has left to run; the time handed to the handlers
// is a separate value and does not move with them.
void Charge(int32_t cycles) { g_cpuRemainingCycles -= cycles; }

// The mark is only read in this file; 0 means that no I/O access has been noted yet for the
// current instruction.
bool FirstAccessOfInstruction() { return g_cpuIoAccessMark == 0; }

// The YM counter is never reset; step it without signed overflow.
void StepYmCounter(int32_t by) {
    // Unsigned addition wraps where signed overflow would be undefined, and the cast back gives
    // the wrapped value.
    g_ymWaitCounter = static_cast<int32_t>(static_cast<uint32_t>(g_ymWaitCounter) + static_cast<uint32_t>(by));
}

// Byte accesses (limit 9) and word reads (limit 5).
void YmWaitCountUp(int32_t limit) {
    // The first access of an instruction pays 4 cycles and restarts the count, whatever an earlier
    // instruction left in it.
    if (FirstAccessOfInstruction()) {
        Charge(YmWaitCycles);
        g_ymWaitCounter = 0;
    }
    StepYmCounter(1);
    // With limit 9, byte accesses 1, 9 and 18 of one instruction pay: the first leaves 1, the
    // ninth reaches 9 and sets 0, and nine more are needed to reach 9 again. With limit 5, word
    // reads 1, 5 and 10 pay.
    if (g_ymWaitCounter == limit) {
        Charge(YmWaitCycles);
        g_ymWaitCounter = 0;
    }
}

// Word writes count down from 8 in twos, so one charge covers four of them: the counter goes 8, 6,
// 4, 2, 0 and the fifth write of the instruction pays again.
void YmWaitWordWrite() {
    if (FirstAccessOfInstruction()) {
        Charge(YmWaitCycles);
        g_ymWaitCounter = 8;
    }
    // Tested before the step, so that the write which finds the counter used up is the one that
    // pays. A first access has just loaded 8 and cannot be charged twice.
    if (g_ymWaitCounter == 0) {
        Charge(YmWaitCycles);
        g_ymWaitCounter = 8;
    }
    StepYmCounter(-2);
}

// Bit 0 of Machine alone tells an STE from a plain ST; the other bits are not looked at.
bool IsSte() { return (Machine & 1) != 0; }

// The STE-only pages refuse every access on a plain ST.
bool RefusedOnSt() {
    // True means that the bus error is already requested and the caller must return without
    // touching a register.
    if (IsSte()) return false;
    Cpu::RequestBusError();
    return true;
}

// Word-table entries for registers that take one byte of the word: the high
// byte belongs to the even address, the low byte to the odd one.
template <RegionWriteHandler Handler>
void HighByteOf(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    // A word 0x1234 written at 0xff820a reaches the handler as 0x12 at 0xff820a; the low byte is
    // dropped. The handler is a template argument, so the adapter keeps the plain signature that a
    // table entry needs.
    Handler(address & ~1u, (value >> 8) & 0xFF, region, time);
}

template <RegionWriteHandler Handler>
void LowByteOf(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    // A word 0x1234 written at 0xff8200 reaches the handler as 0x34 at 0xff8201; the high byte is
    // dropped.
    Handler(address | 1u, value & 0xFF, region, time);
}

uint32_t ImageWord(const IoImage& image, uint32_t address) {
    // The mask drops the page and bit 0, so the offset is even and at most 0xFE, and image[o + 1]
    // stays within the page's 256 bytes.
    const uint32_t o = address & 0xFE;
    // The image keeps the 68000's byte order, high byte first; building the word from bytes gives
    // the same result on any host.
    return (uint32_t{image[o]} << 8) | image[o + 1];
}

template <typename Table, typename Handler>
constexpr Table Filled(Handler handler) {
    // The dispatchers call an entry without testing it for null, so every entry gets a handler
    // before the tables below replace some of them.
    Table t{};
    for (auto& e : t) e = handler;
    return t;
}

using namespace IoBus;

constexpr IoByteReadTable FF80ReadByte() {
    // Offsets without a register read as 0xFFFF and raise no bus error, because the page itself is
    // present.
    auto t = Filled<IoByteReadTable>(ReadUnmapped);
    t[0x01] = ReadMemoryConfig;
    return t;
}
constexpr IoByteWriteTable FF80WriteByte() {
    auto t = Filled<IoByteWriteTable>(WriteIgnored);
    t[0x01] = WriteMemoryConfig;
    return t;
}
constexpr IoWordReadTable FF80ReadWord() {
    // Word tables are indexed by half the offset: entry 0 serves the word at 0xff8000, whose low
    // byte is the register at 0xff8001.
    auto t = Filled<IoWordReadTable>(ReadUnmapped);
    t[0x00] = ReadMemoryConfig;
    return t;
}
constexpr IoWordWriteTable FF80WriteWord() {
    auto t = Filled<IoWordWriteTable>(WriteIgnored);
    t[0x00] = WriteMemoryConfig;
    return t;
}

constexpr IoByteReadTable FF82ReadByte() {
    auto t = Filled<IoByteReadTable>(ReadUnmapped);
    t[0x01] = ShifterRegisters::ReadImageByte;
    t[0x03] = ShifterRegisters::ReadImageByte;
    // The counter has read handlers of its own, while the base at 0x01 and 0x03 is read back from
    // the register image.
    t[0x05] = ShifterRegisters::ReadCounterHigh;
    t[0x07] = ShifterRegisters::ReadCounterMid;
    t[0x09] = ShifterRegisters::ReadCounterLow;
    t[0x0a] = ShifterRegisters::ReadImageByte;
    t[0x0d] = ShifterRegisters::ReadSteByte;
    t[0x0f] = ShifterRegisters::ReadSteByte;
    // The palette is 16 colours of two bytes each, 0x40 to 0x5f, and both bytes of a colour can be
    // read.
    for (int o = 0x40; o <= 0x5f; ++o) t[o] = ShifterRegisters::ReadImageByte;
    t[0x60] = ShifterRegisters::ReadImageByte;
    t[0x64] = ShifterRegisters::ReadSteByte;
    t[0x65] = ShifterRegisters::ReadSteByte;
    return t;
}
constexpr IoByteWriteTable FF82WriteByte() {
    auto t = Filled<IoByteWriteTable>(WriteIgnored);
    t[0x01] = ShifterRegisters::WriteBaseHigh;
    t[0x03] = ShifterRegisters::WriteBaseMid;
    t[0x05] = ShifterRegisters::WriteCounterHigh;
    t[0x07] = ShifterRegisters::WriteCounterMid;
    t[0x09] = ShifterRegisters::WriteCounterLow;
    t[0x0a] = ShifterRegisters::WriteSync;
    t[0x0d] = ShifterRegisters::WriteBaseLow;
    t[0x0f] = ShifterRegisters::WriteLineOffset;
    for (int o = 0x40; o <= 0x5f; ++o) t[o] = ShifterRegisters::WritePaletteByte;
    t[0x60] = ShifterRegisters::WriteResolution;
    return t;
}
constexpr IoWordReadTable FF82ReadWord() {
    auto t = Filled<IoWordReadTable>(ReadUnmapped);
    t[0x00 / 2] = ShifterRegisters::ReadImageWord;
    t[0x02 / 2] = ShifterRegisters::ReadImageWord;
    // The counter handlers are the ones in the byte table, but here they get the even address of
    // the word, so they must not depend on bit 0 being set.
    t[0x04 / 2] = ShifterRegisters::ReadCounterHigh;
    t[0x06 / 2] = ShifterRegisters::ReadCounterMid;
    t[0x08 / 2] = ShifterRegisters::ReadCounterLow;
    t[0x0a / 2] = ShifterRegisters::ReadImageWord;
    t[0x0c / 2] = ShifterRegisters::ReadSteWord;
    t[0x0e / 2] = ShifterRegisters::ReadSteWord;
    for (int o = 0x40; o <= 0x5e; o += 2) t[o / 2] = ShifterRegisters::ReadImageWord;
    t[0x60 / 2] = ShifterRegisters::ReadImageWord;
    t[0x64 / 2] = ShifterRegisters::ReadSteWord;
    return t;
}
constexpr IoWordWriteTable FF82WriteWord() {
    auto t = Filled<IoWordWriteTable>(WriteIgnored);
    // These registers sit at odd addresses, so a word write to the even address below delivers
    // them its low byte: 0x0007 at 0xff8200 gives WriteBaseHigh 0x07 at 0xff8201.
    t[0x00 / 2] = LowByteOf<ShifterRegisters::WriteBaseHigh>;
    t[0x02 / 2] = LowByteOf<ShifterRegisters::WriteBaseMid>;
    t[0x04 / 2] = LowByteOf<ShifterRegisters::WriteCounterHigh>;
    t[0x06 / 2] = LowByteOf<ShifterRegisters::WriteCounterMid>;
    t[0x08 / 2] = LowByteOf<ShifterRegisters::WriteCounterLow>;
    // Sync, like the resolution at 0x60, sits at an even address and so takes the high byte of the
    // word.
    t[0x0a / 2] = HighByteOf<ShifterRegisters::WriteSync>;
    t[0x0c / 2] = LowByteOf<ShifterRegisters::WriteBaseLow>;
    t[0x0e / 2] = LowByteOf<ShifterRegisters::WriteLineOffset>;
    // A colour fills its whole word, so it is passed on unsplit and both bytes arrive in one call.
    for (int o = 0x40; o <= 0x5e; o += 2) t[o / 2] = ShifterRegisters::WritePaletteWord;
    t[0x60 / 2] = HighByteOf<ShifterRegisters::WriteResolution>;
    return t;
}

// The YM page repeats every 4 bytes.
constexpr IoByteReadTable FF88ReadByte() {
    auto t = Filled<IoByteReadTable>(ReadUnmapped);
    // The last round sets 252 and 254, still inside the table. Odd offsets keep ReadUnmapped.
    for (int o = 0; o < 256; o += 4) {
        t[o] = YmRegisters::ReadDataByte;
        t[o + 2] = YmRegisters::ReadSelectByte;
    }
    return t;
}
constexpr IoByteWriteTable FF88WriteByte() {
    IoByteWriteTable t{};
    // Bit 1 of the offset chooses the handler, so unlike byte reads a byte write at an odd offset
    // is taken too: 0 and 1 select, 2 and 3 write data. The loop covers all 256 entries, which is
    // why no filler is needed.
    for (int o = 0; o < 256; ++o) t[o] = (o & 2) == 0 ? YmRegisters::Select : YmRegisters::WriteData;
    return t;
}
constexpr IoWordReadTable FF88ReadWord() {
    IoWordReadTable t{};
    // The index is half the offset, so its bit 0 is the offset's bit 1: word 0xff8800 is entry 0,
    // word 0xff8802 is entry 1.
    for (int i = 0; i < 128; ++i) t[i] = (i & 1) == 0 ? YmRegisters::ReadDataWord : YmRegisters::ReadSelectWord;
    return t;
}
constexpr IoWordWriteTable FF88WriteWord() {
    IoWordWriteTable t{};
    for (int i = 0; i < 128; ++i)
        t[i] = (i & 1) == 0 ? HighByteOf<YmRegisters::Select> : HighByteOf<YmRegisters::WriteData>;
    return t;
}

// DMA sound: odd-offset registers 0x01-0x07 and 0x0f-0x13, the frame counter
// at 0x09-0x0d, the Microwire pair at 0x20-0x25 and a read-only byte at 0x26.
constexpr bool IsDmaSoundRegister(int o) { return (o <= 0x07 || (o >= 0x0e && o <= 0x13)) && (o & 1) != 0; }
constexpr IoByteReadTable FF89ReadByte() {
    auto t = Filled<IoByteReadTable>(ReadUnmapped);
    for (int o = 0; o <= 0x13; ++o)
        if (IsDmaSoundRegister(o)) t[o] = DmaSound::ReadRegisterByte;
    // The predicate leaves out 0x08 to 0x0d, so the frame counter gets its own handler here
    // without replacing an earlier entry.
    for (int o : {0x09, 0x0b, 0x0d}) t[o] = DmaSound::ReadFrameCounter;
    for (int o = 0x22; o <= 0x26; ++o) t[o] = DmaSound::ReadRegisterByte;
    return t;
}
constexpr IoByteWriteTable FF89WriteByte() {
    auto t = Filled<IoByteWriteTable>(WriteIgnored);
    for (int o = 0; o <= 0x13; ++o)
        if (IsDmaSoundRegister(o)) t[o] = DmaSound::WriteRegisterByte;
    for (int o : {0x21, 0x23, 0x25}) t[o] = DmaSound::WriteRegisterByte;
    return t;
}
constexpr IoWordReadTable FF89ReadWord() {
    auto t = Filled<IoWordReadTable>(ReadUnmapped);
    for (int o = 0; o <= 0x12; o += 2) t[o / 2] = DmaSound::ReadRegisterWord;
    // Must follow the loop above, which has also put the register handler at 0x08, 0x0a and 0x0c;
    // these three entries replace it.
    for (int o : {0x08, 0x0a, 0x0c}) t[o / 2] = DmaSound::ReadFrameCounter;
    t[0x20 / 2] = DmaSound::ReadRegisterWord;
    t[0x22 / 2] = DmaSound::ReadMicrowireData;
    t[0x24 / 2] = DmaSound::ReadRegisterWord;
    return t;
}
constexpr IoWordWriteTable FF89WriteWord() {
    auto t = Filled<IoWordWriteTable>(WriteIgnored);
    for (int o = 0; o <= 0x12; o += 2)
        if (o < 0x08 || o > 0x0c) t[o / 2] = DmaSound::WriteRegisterWord;
    for (int o : {0x20, 0x22, 0x24}) t[o / 2] = DmaSound::WriteRegisterWord;
    return t;
}

// The pages with registers; every other page is unmapped.
template <typename Table, typename Handler>
constexpr Table Pages(Handler unmapped, Handler ff80, Handler ff82, Handler ff86, Handler ff88, Handler ff89,
                      Handler ff8a, Handler fffa, Handler fffc) {
    // Pages not named below keep the unmapped handler, which on this level requests a bus error;
    // offsets without a register inside a present page do not.
    auto t = Filled<Table>(unmapped);
    t[0x00] = ff80;
    t[0x02] = ff82;
    t[0x06] = ff86;
    t[0x08] = ff88;
    t[0x09] = ff89;
    t[0x0a] = ff8a;
    t[0x7a] = fffa;
    t[0x7c] = fffc;
    return t;
}

// Bits 8 to 14 choose the page: 0xfffa00 gives 0x7a. Bit 15 is dropped, so 0xff00xx would land on
// the entry of 0xff80xx; callers must pass only addresses from 0xff8000 up.
constexpr uint32_t PageIndex(uint32_t address) { return (address >> 8) & 0x7F; }
constexpr bool PastTheMfp(uint32_t address) { return (address & 0xFF) >= 0x40; }
constexpr uint32_t ByteIndex(uint32_t address) { return address & 0xFF; }
// An odd address shares the entry of the even one below it: 0x0a and 0x0b both give 5, and the
// highest index is 127.
constexpr uint32_t WordIndex(uint32_t address) { return (address & 0xFF) >> 1; }

}  // namespace

// Page 0xff86 has no page entry of its own: the floppy controller decodes it.
constinit const IoPageTable g_ioReadByteTable = Pages<IoPageTable, RegionReadHandler>(
    ReadNoChip, PageFF80ReadByte, PageFF82ReadByte, Fdc::ReadByte, PageFF88ReadByte, PageFF89ReadByte, PageFF8AReadByte,
    PageFFFAReadByte, PageFFFCReadByte);
// The argument order is that of Pages, by rising page address. Most of the handlers share one
// type, so the compiler would not notice two of them swapped.
constinit const IoWritePageTable g_ioWriteByteTable = Pages<IoWritePageTable, RegionWriteHandler>(
    WriteUnmapped, PageFF80WriteByte, PageFF82WriteByte, Fdc::WriteByte, PageFF88WriteByte, PageFF89WriteByte,
    PageFF8AWriteByte, PageFFFAWriteByte, PageFFFCWriteByte);
constinit const IoPageTable g_ioReadWordTable = Pages<IoPageTable, RegionReadHandler>(
    ReadNoChip, PageFF80ReadWord, PageFF82ReadWord, Fdc::ReadWord, PageFF88ReadWord, PageFF89ReadWord, PageFF8AReadWord,
    PageFFFAReadWord, PageFFFCReadWord);
constinit const IoWritePageTable g_ioWriteWordTable = Pages<IoWritePageTable, RegionWriteHandler>(
    WriteUnmapped, PageFF80WriteWord, PageFF82WriteWord, Fdc::WriteWord, PageFF88WriteWord, PageFF89WriteWord,
    PageFF8AWriteWord, PageFFFAWriteWord, PageFFFCWriteWord);

// constinit makes the build fail if a table needed code at run time, so the bus can be used before
// any constructor has run.
constinit const IoByteReadTable g_ioFF80ReadByteTable = FF80ReadByte();
constinit const IoByteWriteTable g_ioFF80WriteByteTable = FF80WriteByte();
constinit const IoWordReadTable g_ioFF80ReadWordTable = FF80ReadWord();
constinit const IoWordWriteTable g_ioFF80WriteWordTable = FF80WriteWord();
constinit const IoByteReadTable g_ioFF82ReadByteTable = FF82ReadByte();
constinit const IoByteWriteTable g_ioFF82WriteByteTable = FF82WriteByte();
constinit const IoWordReadTable g_ioFF82ReadWordTable = FF82ReadWord();
constinit const IoWordWriteTable g_ioFF82WriteWordTable = FF82WriteWord();
constinit const IoByteReadTable g_ioFF88ReadByteTable = FF88ReadByte();
constinit const IoByteWriteTable g_ioFF88WriteByteTable = FF88WriteByte();
constinit const IoWordReadTable g_ioFF88ReadWordTable = FF88ReadWord();
constinit const IoWordWriteTable g_ioFF88WriteWordTable = FF88WriteWord();
constinit const IoByteReadTable g_ioFF89ReadByteTable = FF89ReadByte();
constinit const IoByteWriteTable g_ioFF89WriteByteTable = FF89WriteByte();
constinit const IoWordReadTable g_ioFF89ReadWordTable = FF89ReadWord();
constinit const IoWordWriteTable g_ioFF89WriteWordTable = FF89WriteWord();
// No entry here leads to a chip: a word read in this page gives 0xFFFF and a word write is
// dropped, both without a bus error. Byte accesses go to AciaPair instead.
constinit const IoWordReadTable g_ioFFFCReadWordTable = Filled<IoWordReadTable>(ReadUnmapped);
constinit const IoWordWriteTable g_ioFFFCWriteWordTable = Filled<IoWordWriteTable>(WriteIgnored);

namespace IoBus {

uint32_t ReadByte(uint32_t address, const MemoryRegion* region, int32_t time) {
    // The first lookup finds the page; its handler then usually makes the second one by offset.
    // The address is passed on whole, since handlers decode its low bits again.
    return g_ioReadByteTable[PageIndex(address)](address, region, time);
}
void WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    g_ioWriteByteTable[PageIndex(address)](address, value, region, time);
}
uint32_t ReadWord(uint32_t address, const MemoryRegion* region, int32_t time) {
    return g_ioReadWordTable[PageIndex(address)](address, region, time);
}
void WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    g_ioWriteWordTable[PageIndex(address)](address, value, region, time);
}

uint32_t UserBusError(uint32_t address, const MemoryRegion*, int32_t) {
    // The request returns here, so a value is still due: the low 16 bits of the address, 0x8240
    // for 0xff8240.
    Cpu::RequestBusError();
    return address & 0xFFFF;
}

// Stands in byte and word tables alike, so a byte read also gets all sixteen bits set.
uint32_t ReadUnmapped(uint32_t, const MemoryRegion*, int32_t) { return 0xFFFF; }
// The read for pages where no chip answers, and for the part of the MFP's page above its
// registers; it differs from ReadUnmapped only in the bus error.
uint32_t ReadNoChip(uint32_t, const MemoryRegion*, int32_t) {
    Cpu::RequestBusError();
    return 0xFFFF;
}
void WriteUnmapped(uint32_t, uint32_t, const MemoryRegion*, int32_t) { Cpu::RequestBusError(); }
// For offsets without a writable register in a page that is present: the write has no effect, and
// the program being run sees no error.
void WriteIgnored(uint32_t, uint32_t, const MemoryRegion*, int32_t) {}

// Serves the byte at 0xff8001 and the word at 0xff8000: the register is the low byte and the high
// byte reads as ones, so 0x0A comes back as 0xFF0A.
uint32_t ReadMemoryConfig(uint32_t, const MemoryRegion*, int32_t) { return 0xFF00u | g_memoryConfig; }
void WriteMemoryConfig(uint32_t, uint32_t value, const MemoryRegion*, int32_t) {
    // The cast keeps the low byte, which is the register for a byte write and for a word write
    // alike.
    g_memoryConfig = static_cast<uint8_t>(value);
}

uint32_t PageFF80ReadByte(uint32_t address, const MemoryRegion* region, int32_t time) {
    return g_ioFF80ReadByteTable[ByteIndex(address)](address, region, time);
}
void PageFF80WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    g_ioFF80WriteByteTable[ByteIndex(address)](address, value, region, time);
}
uint32_t PageFF80ReadWord(uint32_t address, const MemoryRegion* region, int32_t time) {
    return g_ioFF80ReadWordTable[WordIndex(address)](address, region, time);
}
void PageFF80WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    g_ioFF80WriteWordTable[WordIndex(address)](address, value, region, time);
}

uint32_t PageFF82ReadByte(uint32_t address, const MemoryRegion* region, int32_t time) {
    return g_ioFF82ReadByteTable[ByteIndex(address)](address, region, time);
}
void PageFF82WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    g_ioFF82WriteByteTable[ByteIndex(address)](address, value, region, time);
}
uint32_t PageFF82ReadWord(uint32_t address, const MemoryRegion* region, int32_t time) {
    return g_ioFF82ReadWordTable[WordIndex(address)](address, region, time);
}
void PageFF82WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    g_ioFF82WriteWordTable[WordIndex(address)](address, value, region, time);
}

uint32_t PageFF88ReadByte(uint32_t address, const MemoryRegion* region, int32_t time) {
    // The wait is charged before the handler runs, even where the offset turns out to be unmapped,
    // because the count belongs to the page and not to a register.
    YmWaitCountUp(9);
    return g_ioFF88ReadByteTable[ByteIndex(address)](address, region, time);
}
void PageFF88WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    YmWaitCountUp(9);
    g_ioFF88WriteByteTable[ByteIndex(address)](address, value, region, time);
}
uint32_t PageFF88ReadWord(uint32_t address, const MemoryRegion* region, int32_t time) {
    YmWaitCountUp(5);
    return g_ioFF88ReadWordTable[WordIndex(address)](address, region, time);
}
void PageFF88WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    // Word writes use the same counter as the other YM accesses but count it down, so the two
    // schemes must not be exchanged.
    YmWaitWordWrite();
    g_ioFF88WriteWordTable[WordIndex(address)](address, value, region, time);
}

uint32_t PageFF89ReadByte(uint32_t address, const MemoryRegion* region, int32_t time) {
    // The sound chip's state is left alone on a plain ST; the offset is returned only because the
    // function needs a value.
    if (RefusedOnSt()) return address & 0xFF;
    return g_ioFF89ReadByteTable[ByteIndex(address)](address, region, time);
}
void PageFF89WriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    if (RefusedOnSt()) return;
    g_ioFF89WriteByteTable[ByteIndex(address)](address, value, region, time);
}
uint32_t PageFF89ReadWord(uint32_t address, const MemoryRegion* region, int32_t time) {
    if (RefusedOnSt()) return address & 0xFFFF;
    return g_ioFF89ReadWordTable[WordIndex(address)](address, region, time);
}
void PageFF89WriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    if (RefusedOnSt()) return;
    g_ioFF89WriteWordTable[WordIndex(address)](address, value, region, time);
}

uint32_t PageFF8AReadByte(uint32_t address, const MemoryRegion*, int32_t) {
    if (RefusedOnSt()) return address & 0xFF;
    // Blitter reads have no handler table: every offset of the page comes straight from the
    // register image.
    return g_blitterRegs[ByteIndex(address)];
}
void PageFF8AWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t) {
    if (RefusedOnSt()) return;
    // The register is stored first so that Run sees it. Run is called after every write to the
    // page, not only after one to a control register, so it has to work out itself whether there
    // is anything to do.
    g_blitterRegs[ByteIndex(address)] = static_cast<uint8_t>(value);
    Blitter::Run();
}
uint32_t PageFF8AReadWord(uint32_t address, const MemoryRegion*, int32_t) {
    if (RefusedOnSt()) return address & 0xFFFF;
    return ImageWord(g_blitterRegs, address);
}
void PageFF8AWriteWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t) {
    if (RefusedOnSt()) return;
    const uint32_t o = address & 0xFE;
    // Both halves are stored before the single call of Run, so it cannot see a word with only one
    // new byte. The high byte goes to the even offset, as ImageWord expects.
    g_blitterRegs[o] = static_cast<uint8_t>(value >> 8);
    g_blitterRegs[o + 1] = static_cast<uint8_t>(value);
    Blitter::Run();
}

// The MFP's bus cycle costs 4 wait cycles at every access, before the chip
// sees the access at its undelayed time. The chip decodes only the first 0x40
// bytes of its page; nothing answers a read above them, which is how
// operating systems find that no memory-mapped FPU sits at 0xfffa40.
uint32_t PageFFFAReadByte(uint32_t address, const MemoryRegion* region, int32_t time) {
    Charge(MfpWaitCycles);
    // The wait is charged even when nothing answers: a read at 0xfffa40 costs its 4 cycles and
    // then requests the bus error, while 0xfffa3f still reaches the chip.
    if (PastTheMfp(address)) return ReadNoChip(address, region, time);
    return Mfp68901::ReadRegister(address, time);
}
void PageFFFAWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
    Charge(MfpWaitCycles);
    // The 0x40 limit is tested for reads only; a write is handed to the chip with its full
    // address, whatever the offset.
    Mfp68901::WriteRegister(address, value, time);
}
uint32_t PageFFFAReadWord(uint32_t address, const MemoryRegion* region, int32_t time) {
    Charge(MfpWaitCycles);
    if (PastTheMfp(address)) return ReadNoChip(address, region, time);
    return Mfp68901::ReadWord(address, time);
}
void PageFFFAWriteWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
    Charge(MfpWaitCycles);
    Mfp68901::WriteWord(address, value, time);
}

// The ACIAs get neither region nor time, and no wait cycles are charged at this level.
uint32_t PageFFFCReadByte(uint32_t address, const MemoryRegion*, int32_t) { return AciaPair::BusReadByte(address); }
void PageFFFCWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t) {
    AciaPair::BusWriteByte(address, value);
}
uint32_t PageFFFCReadWord(uint32_t address, const MemoryRegion* region, int32_t time) {
    return g_ioFFFCReadWordTable[WordIndex(address)](address, region, time);
}
void PageFFFCWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time) {
    g_ioFFFCWriteWordTable[WordIndex(address)](address, value, region, time);
}

void Reset() {
    Mfp68901::ResetRegisterImage();
    // Base and counter are cleared together, so that the counter starts where the base points.
    g_videoBase = 0;
    g_videoCounter = 0;
    // The image is written directly rather than through WriteResolution, so g_renderResolution has
    // to be cleared here as well. Registers not named in this function, such as the palette, keep
    // their contents.
    g_shifterRegs[0x60] = 0;
    g_shifterRegs[0x0f] = 0;
    g_renderResolution = 0;
    g_keyboardCommandState.mouseEnabled = 1;
    g_ymRegs[7] = 0xFF;  // every tone and noise output off
    // Registers 8 to 10 are the volumes of the three channels; with the mixer off as well, the
    // chip is silent until a program sets it up.
    g_ymRegs[8] = g_ymRegs[9] = g_ymRegs[10] = 0;
    Fdc::Reset();
}

}  // namespace IoBus
