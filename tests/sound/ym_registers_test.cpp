// The YM2149 register page through the I/O bus: selection, masks, mirrors,
// the event list and its bound.
#include <gtest/gtest.h>

#include "machine/io_bus.h"
#include "machine/io_registers.h"
#include "machine/timed_events.h"
#include "sound/ym_registers.h"

namespace {

// Drives the sound chip's register page through IoBus and checks three results: the value read
// back, the byte kept in g_ymRegs and the record added to g_ymEvents. A table case is a list of
// steps run 100 cycles apart, each pairing one of these operations with an address and a value.
// The page's state is global, so the fixture clears registers, selection and event list before
// use.
enum Op { SelectB, SelectW, DataB, DataW, ReadB, ReadW };

struct Step {
    Op op;
    uint32_t address;
    uint32_t value;  // written, or expected when read
};

// An empty logged list means that no record may appear, and a reg left at -1 skips the check of
// the stored byte.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<TimedEvent> logged;  // {delta, register, value}
    int reg = -1;                    // a register whose stored byte is checked
    uint8_t stored = 0;
};

class YmRegisterPage : public ::testing::Test {
protected:
    void SetUp() override {
        TimedEvents::RestartYmList();
        for (auto& r : g_ymRegs) r = 0;
        g_ymSelect = 0;
    }
    void TearDown() override { TimedEvents::RestartYmList(); }

    // Select and data writes make the same bus call, so the address alone decides which one the
    // page sees. Reads keep the low 8 or 16 bits; writes return 0, which is not compared.
    static uint32_t Run(const Step& s, int32_t cycle) {
        switch (s.op) {
            case SelectB:
            case DataB: IoBus::WriteByte(s.address, s.value, nullptr, cycle); return 0;
            case SelectW:
            case DataW: IoBus::WriteWord(s.address, s.value, nullptr, cycle); return 0;
            case ReadB: return IoBus::ReadByte(s.address, nullptr, cycle) & 0xFF;
            case ReadW: return IoBus::ReadWord(s.address, nullptr, cycle) & 0xFFFF;
        }
        return 0;
    }
};

TEST_F(YmRegisterPage, SelectDataMasksAndMirrors) {
    // A delta counts from the previous record, or from 0 for the first. In the read mask case the
    // data writes fall at cycles 200, 500 and 800, which gives 200, 300, 300. Masks apply on
    // reading only: register 7 stores and logs 0xFF but reads 0x3F.
    const Case cases[] = {
        {"byte select and data, masked read",
         {{SelectB, 0xff8800, 7}, {DataB, 0xff8802, 0xFF}, {ReadB, 0xff8800, 0x3F}},
         {{200, 7, 0xFF}},
         7,
         0xFF},
        {"word writes use the high byte",
         {{SelectW, 0xff8800, 0x0700}, {DataW, 0xff8802, 0x3F12}, {ReadW, 0xff8800, 0x3FFF}},
         {{200, 7, 0x3F}},
         7,
         0x3F},
        {"the select register reads back the number; odd bytes read all ones",
         {{SelectB, 0xff8800, 9},
          {ReadB, 0xff8802, 9},
          {ReadW, 0xff8802, 0x09FF},
          {ReadB, 0xff8801, 0xFF},
          {ReadB, 0xff8803, 0xFF}},
         {}},
        {"the page repeats every 4 bytes",
         {{SelectB, 0xff88fd, 1}, {DataB, 0xff8806, 0xAB}, {ReadB, 0xff88f4, 0x0B}, {ReadB, 0xff888a, 1}},
         {{200, 1, 0xAB}},
         1,
         0xAB},
        {"every read mask",
         {{SelectB, 0xff8800, 6},
          {DataB, 0xff8802, 0xFF},
          {ReadB, 0xff8800, 0x1F},
          {SelectB, 0xff8800, 13},
          {DataB, 0xff8802, 0xFF},
          {ReadB, 0xff8800, 0x0F},
          {SelectB, 0xff8800, 11},
          {DataB, 0xff8802, 0xFF},
          {ReadB, 0xff8800, 0xFF}},
         {{200, 6, 0xFF}, {300, 13, 0xFF}, {300, 11, 0xFF}},
         13,
         0xFF},
        {"a selection above 15 reads all ones and writes nothing",
         {{SelectB, 0xff8800, 16},
          {DataB, 0xff8802, 0x55},
          {ReadB, 0xff8800, 0xFF},
          {ReadW, 0xff8800, 0xFFFF},
          {ReadB, 0xff8802, 16}},
         {}},
        {"port A is stored and not logged",
         {{SelectB, 0xff8800, 14}, {DataB, 0xff8802, 0x05}, {ReadB, 0xff8800, 0x05}},
         {},
         14,
         0x05},
        {"register 15 is logged", {{SelectB, 0xff8800, 15}, {DataB, 0xff8802, 0x81}}, {{200, 15, 0x81}}, 15, 0x81},
    };
    for (const Case& c : cases) {
        // gtest calls SetUp once per test, not per table row, so each case clears the state
        // itself.
        SetUp();
        int32_t cycle = 0;
        for (const Step& s : c.steps) {
            cycle += 100;
            const uint32_t v = Run(s, cycle);
            if (s.op == ReadB || s.op == ReadW) {
                EXPECT_EQ(v, s.value) << c.name << " at " << std::hex << s.address;
            }
        }
        // A wrong count ends the test here, before the loop compares entries past the write
        // pointer.
        ASSERT_EQ(g_ymEventWrite - g_ymEvents, static_cast<ptrdiff_t>(c.logged.size())) << c.name;
        for (size_t i = 0; i < c.logged.size(); ++i) {
            EXPECT_EQ(g_ymEvents[i].delta, c.logged[i].delta) << c.name << " record " << i;
            EXPECT_EQ(g_ymEvents[i].kind, c.logged[i].kind) << c.name << " record " << i;
            EXPECT_EQ(g_ymEvents[i].value, c.logged[i].value) << c.name << " record " << i;
        }
        if (c.reg >= 0) {
            EXPECT_EQ(g_ymRegs[c.reg], c.stored) << c.name;
        }
    }
}

// More writes in one frame than the list holds (unrolled MOVEM can make
// them): the list stops at its end, the register file stays right, and the
// end record still fits.
TEST_F(YmRegisterPage, AFullListDropsRecordsAndKeepsTheRegisters) {
    IoBus::WriteByte(0xff8800, 8, nullptr, 0);
    const int writes = YmEventCapacity + 100;
    for (int i = 0; i < writes; ++i) IoBus::WriteByte(0xff8802, static_cast<uint32_t>(i & 0x0F), nullptr, i * 4);
    EXPECT_EQ(g_ymEventWrite, g_ymEvents + YmEventCapacity);
    // The last write got no record, yet the register must hold its value.
    EXPECT_EQ(g_ymRegs[8], (writes - 1) & 0x0F);
    // Write i makes record i with value i & 0x0F, so this shows that the last kept record was not
    // overwritten by a later write.
    EXPECT_EQ(g_ymEvents[YmEventCapacity - 1].value, (YmEventCapacity - 1) & 0x0F);
    TimedEvents::EndYmList();
    // The array needs one entry beyond YmEventCapacity for this end record.
    EXPECT_EQ(g_ymEvents[YmEventCapacity].delta, YmListEnd);
}

}  // namespace
