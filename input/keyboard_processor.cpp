// HD6301 interpreter: the memory map seen by data accesses, one instruction per
// step with the published cycle counts, interrupt entry, WAI and SLP, reset, and
// the run loop that keeps the processor's time locked to the 68000's.
#include "input/keyboard_processor.h"

#include <new>

#include "cpu/cpu.h"
#include "input/acia.h"
#include "host/host.h"
#include "input/keyboard_idle_skip.h"
#include "input/keyboard_rom.h"

KeyboardProcessor g_keyboardProcessor;
uint8_t* g_keyboardSpace = nullptr;
int32_t g_keyboardTime = 0;

namespace {

KeyboardProcessor& k = g_keyboardProcessor;

constexpr uint8_t OpWai = 0x3E;
constexpr uint8_t OpSlp = 0x1A;

// ---- memory map -----------------------------------------------------------

inline uint8_t Fetch() { return g_keyboardSpace[k.pc++]; }

inline uint16_t Fetch16() {
    uint16_t high = Fetch();
    return static_cast<uint16_t>((high << 8) | Fetch());
}

// Every access to internal RAM is noted for the idle skip; a read of the
// external space below the ROM counts as unrepeatable (the skip keeps none of it).
inline void NoteSpaceRead(uint16_t address) {
    if (address < 0x100)
        KeyboardIdleSkip::TouchRam(address);
    else if (address < 0xF000)
        KeyboardIdleSkip::g_unrepeatable = true;
}

inline uint8_t ReadData(uint16_t address) {
    if (address < 0x80) return KeyboardProcessor::ReadRegister(address);
    NoteSpaceRead(address);
    return g_keyboardSpace[address];
}

inline void WriteData(uint16_t address, uint8_t value) {
    if (address < 0x80) {
        KeyboardProcessor::WriteRegister(address, value);
    } else if (address < 0x100) {
        KeyboardIdleSkip::TouchRam(address);
        g_keyboardSpace[address] = value;
    }
}

// Each byte of a word goes by its own address, high byte first.
inline uint16_t ReadData16(uint16_t address) {
    uint16_t high = ReadData(address);
    return static_cast<uint16_t>((high << 8) | ReadData(static_cast<uint16_t>(address + 1)));
}

inline void WriteData16(uint16_t address, uint16_t value) {
    WriteData(address, static_cast<uint8_t>(value >> 8));
    WriteData(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value));
}

inline void Push(uint8_t value) {
    WriteData(k.sp, value);
    --k.sp;
}

inline uint8_t Pull() {
    ++k.sp;
    return ReadData(k.sp);
}

inline void Push16(uint16_t value) {
    Push(static_cast<uint8_t>(value));
    Push(static_cast<uint8_t>(value >> 8));
}

inline uint16_t Pull16() {
    uint16_t high = Pull();
    return static_cast<uint16_t>((high << 8) | Pull());
}

inline uint16_t VectorAt(uint16_t address) {
    return static_cast<uint16_t>((g_keyboardSpace[address] << 8) | g_keyboardSpace[address + 1]);
}

inline uint16_t D() { return static_cast<uint16_t>((k.a << 8) | k.b); }
inline void SetD(uint16_t value) {
    k.a = static_cast<uint8_t>(value >> 8);
    k.b = static_cast<uint8_t>(value);
}

// ---- flags ----------------------------------------------------------------

inline void SetFlag(uint8_t flag, bool on) { k.ccr = on ? (k.ccr | flag) : (k.ccr & ~flag); }

inline void SetNZ8(uint8_t r) {
    k.ccr = static_cast<uint8_t>((k.ccr & ~(Ccr::N | Ccr::Z)) | ((r & 0x80) ? Ccr::N : 0) | (r == 0 ? Ccr::Z : 0));
}

inline void SetNZ16(uint16_t r) {
    k.ccr = static_cast<uint8_t>((k.ccr & ~(Ccr::N | Ccr::Z)) | ((r & 0x8000) ? Ccr::N : 0) | (r == 0 ? Ccr::Z : 0));
}

// Loads, stores and logic: N and Z from the result, V cleared.
inline void SetLogic8(uint8_t r) {
    SetNZ8(r);
    k.ccr &= ~Ccr::V;
}

inline void SetLogic16(uint16_t r) {
    SetNZ16(r);
    k.ccr &= ~Ccr::V;
}

// Addition or subtraction with carry or borrow in, setting N, Z, V and C.
template <unsigned Bits>
[[gnu::always_inline]] inline uint32_t Arithmetic(uint32_t a, uint32_t m, unsigned carry, bool subtract) {
    constexpr uint32_t mask = (1u << Bits) - 1, sign = 1u << (Bits - 1);
    uint32_t r = subtract ? a - m - carry : a + m + carry;
    uint32_t res = r & mask;
    uint8_t ccr = k.ccr & ~(Ccr::N | Ccr::Z | Ccr::V | Ccr::C);
    if (res & sign) ccr |= Ccr::N;
    if (res == 0) ccr |= Ccr::Z;
    if ((subtract ? (a ^ m) : ~(a ^ m)) & (a ^ res) & sign) ccr |= Ccr::V;
    if (r & (mask + 1)) ccr |= Ccr::C;  // carry out, or borrow
    k.ccr = ccr;
    return res;
}

uint8_t Add8(uint8_t a, uint8_t m, unsigned carry) {
    bool half = ((a & 0x0F) + (m & 0x0F) + carry) & 0x10;
    uint8_t res = static_cast<uint8_t>(Arithmetic<8>(a, m, carry, false));
    SetFlag(Ccr::H, half);
    return res;
}

uint8_t Sub8(uint8_t a, uint8_t m, unsigned borrow) { return static_cast<uint8_t>(Arithmetic<8>(a, m, borrow, true)); }

uint16_t Add16(uint16_t a, uint16_t m) { return static_cast<uint16_t>(Arithmetic<16>(a, m, 0, false)); }

uint16_t Sub16(uint16_t a, uint16_t m) { return static_cast<uint16_t>(Arithmetic<16>(a, m, 0, true)); }

// V is the published "undefined" of DAA made definite: set when, before the
// adjustment, C is set and A lies in 0x1A-0x7F, or C is clear and A lies in
// 0x7A-0x7F.
void DecimalAdjust() {
    uint8_t a = k.a;
    bool carry = k.ccr & Ccr::C;
    unsigned low = a & 0x0F, high = a >> 4;
    unsigned correction = 0;
    if ((k.ccr & Ccr::H) || low > 9) correction |= 0x06;
    bool carryOut = carry || high > 9 || (high > 8 && low > 9);
    if (carryOut) correction |= 0x60;
    bool overflow = carry ? (a >= 0x1A && a <= 0x7F) : (a >= 0x7A && a <= 0x7F);
    uint8_t res = static_cast<uint8_t>(a + correction);
    k.a = res;
    SetNZ8(res);
    SetFlag(Ccr::V, overflow);
    SetFlag(Ccr::C, carryOut);
}

// ---- read-modify-write operands --------------------------------------------

inline uint8_t FetchModifyAccumulator(bool isB) {
    k.rmwIsRegister = 0;
    k.rmwTarget = isB ? RmwTarget::AccumulatorB : RmwTarget::AccumulatorA;
    return isB ? k.b : k.a;
}

// The operand is read once; the write-back target is remembered.
uint8_t FetchModifyOperand(uint16_t address) {
    if (address < 0x80) {
        k.rmwIsRegister = 1;
        k.rmwRegisterAddress = address;
        k.rmwTarget = address;
        return KeyboardProcessor::ReadRegister(address);
    }
    k.rmwIsRegister = 0;
    k.rmwTarget = address < 0x100 ? uint32_t{address} : RmwTarget::Scratch;
    NoteSpaceRead(address);
    return g_keyboardSpace[address];
}

void StoreModifiedOperand(uint8_t value) {
    if (k.rmwIsRegister) {
        KeyboardProcessor::WriteRegister(k.rmwRegisterAddress, value);
        return;
    }
    switch (k.rmwTarget) {
        case RmwTarget::AccumulatorA: k.a = value; break;
        case RmwTarget::AccumulatorB: k.b = value; break;
        case RmwTarget::Scratch: k.scratchByte = value; break;
        default: g_keyboardSpace[k.rmwTarget & 0xFF] = value; break;
    }
}

// NEG, COM, LSR, ROR, ASR, ASL, ROL, DEC, INC and CLR by the low opcode nibble.
uint8_t UnaryResult(unsigned nibble, uint8_t m) {
    uint8_t r;
    switch (nibble) {
        case 0x0:  // NEG
            r = static_cast<uint8_t>(0 - m);
            SetNZ8(r);
            SetFlag(Ccr::V, r == 0x80);
            SetFlag(Ccr::C, r != 0);
            return r;
        case 0x3:  // COM
            r = static_cast<uint8_t>(~m);
            SetLogic8(r);
            k.ccr |= Ccr::C;
            return r;
        case 0x4:  // LSR
            r = m >> 1;
            SetNZ8(r);
            SetFlag(Ccr::C, m & 1);
            SetFlag(Ccr::V, m & 1);  // N (0) XOR C
            return r;
        case 0x6: {  // ROR
            r = static_cast<uint8_t>((m >> 1) | ((k.ccr & Ccr::C) ? 0x80 : 0));
            SetNZ8(r);
            bool c = m & 1;
            SetFlag(Ccr::C, c);
            SetFlag(Ccr::V, bool(r & 0x80) != c);
            return r;
        }
        case 0x7: {  // ASR
            r = static_cast<uint8_t>((m >> 1) | (m & 0x80));
            SetNZ8(r);
            bool c = m & 1;
            SetFlag(Ccr::C, c);
            SetFlag(Ccr::V, bool(r & 0x80) != c);
            return r;
        }
        case 0x8: {  // ASL
            r = static_cast<uint8_t>(m << 1);
            SetNZ8(r);
            bool c = m & 0x80;
            SetFlag(Ccr::C, c);
            SetFlag(Ccr::V, bool(r & 0x80) != c);
            return r;
        }
        case 0x9: {  // ROL
            r = static_cast<uint8_t>((m << 1) | ((k.ccr & Ccr::C) ? 1 : 0));
            SetNZ8(r);
            bool c = m & 0x80;
            SetFlag(Ccr::C, c);
            SetFlag(Ccr::V, bool(r & 0x80) != c);
            return r;
        }
        case 0xA:  // DEC
            r = static_cast<uint8_t>(m - 1);
            SetNZ8(r);
            SetFlag(Ccr::V, m == 0x80);
            return r;
        case 0xC:  // INC
            r = static_cast<uint8_t>(m + 1);
            SetNZ8(r);
            SetFlag(Ccr::V, m == 0x7F);
            return r;
        default:  // CLR (0xF)
            k.ccr = static_cast<uint8_t>((k.ccr & ~(Ccr::N | Ccr::V | Ccr::C)) | Ccr::Z);
            return 0;
    }
}

void Test8(uint8_t m) {
    SetLogic8(m);
    k.ccr &= ~Ccr::C;
}

constexpr bool BranchCondition(unsigned condition, unsigned flags) {
    bool n = flags & Ccr::N, z = flags & Ccr::Z, v = flags & Ccr::V, cf = flags & Ccr::C;
    switch (condition) {
        case 0x0: return true;          // BRA
        case 0x1: return false;         // BRN
        case 0x2: return !(cf || z);    // BHI
        case 0x3: return cf || z;       // BLS
        case 0x4: return !cf;           // BCC
        case 0x5: return cf;            // BCS
        case 0x6: return !z;            // BNE
        case 0x7: return z;             // BEQ
        case 0x8: return !v;            // BVC
        case 0x9: return v;             // BVS
        case 0xA: return !n;            // BPL
        case 0xB: return n;             // BMI
        case 0xC: return n == v;        // BGE
        case 0xD: return n != v;        // BLT
        case 0xE: return !z && n == v;  // BGT
        default: return z || n != v;    // BLE
    }
}

// Taken or not by the branch's low opcode nibble and N, Z, V, C.
struct BranchTable {
    bool taken[256] = {};
    constexpr BranchTable() {
        for (unsigned i = 0; i < 256; ++i) taken[i] = BranchCondition(i >> 4, i & 0x0F);
    }
};

constexpr BranchTable g_branches;

inline bool BranchTaken(uint8_t op) { return g_branches.taken[((op & 0x0F) << 4) | (k.ccr & 0x0F)]; }

// Pushes the whole register set (PC low first, X, A, B, CCR) and sets I.
void StackRegisters(uint16_t returnAddress) {
    Push16(returnAddress);
    Push16(k.x);
    Push(k.a);
    Push(k.b);
    Push(k.ccr);
    k.ccr |= Ccr::I;
}

// Undefined opcodes trap through 0xFFEE with their own address stacked.
void Trap() {
    StackRegisters(static_cast<uint16_t>(k.pc - 1));
    k.pc = VectorAt(0xFFEE);
    k.stepCycles = 12;
}

void TakeInterrupt() {
    StackRegisters(k.pc);
    unsigned bit = 6;
    while (bit > 0 && !(k.pendingInterrupts & (1u << bit))) --bit;
    k.pc = VectorAt(static_cast<uint16_t>(0xFFF0 + 2 * bit));
    k.stepCycles += 12;
}

// Effective address of modes 1 (direct), 2 (indexed) and 3 (extended).
inline uint16_t OperandAddress(unsigned mode) {
    switch (mode) {
        case 1: return Fetch();
        case 2: return static_cast<uint16_t>(k.x + Fetch());
        default: return Fetch16();
    }
}

constexpr int32_t Cycles8[4] = {2, 3, 4, 4};
constexpr int32_t Cycles16[4] = {3, 4, 5, 5};

// 0x80-0xFF: accumulator and 16-bit register operations in four modes.
void ExecuteAlu(uint8_t op) {
    unsigned mode = (op >> 4) & 3;
    bool isB = op & 0x40;
    unsigned nibble = op & 0x0F;
    uint8_t& acc = isB ? k.b : k.a;
    // Charged before the operand accesses, which may see the step's cycles.
    if (nibble == 0xD && !isB)
        k.stepCycles = mode == 3 ? 6 : 5;  // BSR, JSR
    else if (nibble == 0x3 || nibble >= 0xC)
        k.stepCycles = Cycles16[mode];
    else
        k.stepCycles = Cycles8[mode];
    switch (nibble) {
        case 0x3: {  // SUBD (A side), ADDD (B side)
            uint16_t m = mode == 0 ? Fetch16() : ReadData16(OperandAddress(mode));
            SetD(isB ? Add16(D(), m) : Sub16(D(), m));
            return;
        }
        case 0x7: {  // STAA, STAB
            if (mode == 0) return Trap();
            uint16_t address = OperandAddress(mode);
            SetLogic8(acc);
            WriteData(address, acc);
            return;
        }
        case 0xC: {  // CPX (A side), LDD (B side)
            uint16_t m = mode == 0 ? Fetch16() : ReadData16(OperandAddress(mode));
            if (isB) {
                SetD(m);
                SetLogic16(m);
            } else {
                Sub16(k.x, m);
            }
            return;
        }
        case 0xD: {
            if (!isB) {  // BSR, JSR
                if (mode == 0) {
                    int8_t offset = static_cast<int8_t>(Fetch());
                    Push16(k.pc);
                    k.pc = static_cast<uint16_t>(k.pc + offset);
                } else {
                    uint16_t target = OperandAddress(mode);
                    Push16(k.pc);
                    k.pc = target;
                }
                return;
            }
            if (mode == 0) return Trap();             // 0xCD
            uint16_t address = OperandAddress(mode);  // STD
            SetLogic16(D());
            WriteData16(address, D());
            return;
        }
        case 0xE: {  // LDS, LDX
            uint16_t m = mode == 0 ? Fetch16() : ReadData16(OperandAddress(mode));
            (isB ? k.x : k.sp) = m;
            SetLogic16(m);
            return;
        }
        case 0xF: {                        // STS, STX
            if (mode == 0) return Trap();  // 0x8F, 0xCF
            uint16_t address = OperandAddress(mode);
            uint16_t value = isB ? k.x : k.sp;
            SetLogic16(value);
            WriteData16(address, value);
            return;
        }
        default: break;
    }
    uint8_t m = mode == 0 ? Fetch() : ReadData(OperandAddress(mode));
    switch (nibble) {
        case 0x0: acc = Sub8(acc, m, 0); break;                         // SUB
        case 0x1: Sub8(acc, m, 0); break;                               // CMP
        case 0x2: acc = Sub8(acc, m, (k.ccr & Ccr::C) ? 1 : 0); break;  // SBC
        case 0x4:
            acc &= m;
            SetLogic8(acc);
            break;                            // AND
        case 0x5: SetLogic8(acc & m); break;  // BIT
        case 0x6:
            acc = m;
            SetLogic8(acc);
            break;  // LDA
        case 0x8:
            acc ^= m;
            SetLogic8(acc);
            break;                                                      // EOR
        case 0x9: acc = Add8(acc, m, (k.ccr & Ccr::C) ? 1 : 0); break;  // ADC
        case 0xA:
            acc |= m;
            SetLogic8(acc);
            break;                              // ORA
        default: acc = Add8(acc, m, 0); break;  // ADD (0xB)
    }
}

// 0x40-0x7F: unary operations on A, B and memory, JMP, and AIM/OIM/EIM/TIM.
void ExecuteUnary(uint8_t op) {
    unsigned nibble = op & 0x0F;
    unsigned row = op >> 4;  // 4 A, 5 B, 6 indexed, 7 extended (direct for AIM..TIM)
    if (row < 6) {
        k.stepCycles = 1;
        switch (nibble) {
            case 0x1:
            case 0x2:
            case 0x5:
            case 0xB:
            case 0xE: return Trap();
            case 0xD: Test8(row == 4 ? k.a : k.b); break;
            default: {
                uint8_t m = FetchModifyAccumulator(row == 5);
                StoreModifiedOperand(UnaryResult(nibble, m));
                break;
            }
        }
        return;
    }
    bool indexed = row == 6;
    switch (nibble) {
        case 0x1:
        case 0x2:
        case 0x5:
        case 0xB: {  // AIM, OIM, EIM, TIM
            if (nibble == 0xB)
                k.stepCycles = indexed ? 5 : 4;
            else
                k.stepCycles = indexed ? 7 : 6;
            uint8_t mask = Fetch();
            uint16_t address = indexed ? static_cast<uint16_t>(k.x + Fetch()) : Fetch();
            if (nibble == 0xB) {
                SetLogic8(ReadData(address) & mask);
                return;
            }
            uint8_t m = FetchModifyOperand(address);
            uint8_t r = nibble == 0x1 ? (m & mask) : nibble == 0x2 ? (m | mask) : (m ^ mask);
            SetLogic8(r);
            StoreModifiedOperand(r);
            return;
        }
        case 0xE:  // JMP
            k.stepCycles = 3;
            k.pc = indexed ? static_cast<uint16_t>(k.x + Fetch()) : Fetch16();
            return;
        case 0xD:  // TST
            k.stepCycles = 4;
            Test8(ReadData(indexed ? static_cast<uint16_t>(k.x + Fetch()) : Fetch16()));
            return;
        default: {
            k.stepCycles = nibble == 0xF ? 5 : 6;
            uint16_t address = indexed ? static_cast<uint16_t>(k.x + Fetch()) : Fetch16();
            uint8_t m = FetchModifyOperand(address);
            StoreModifiedOperand(UnaryResult(nibble, m));
            return;
        }
    }
}

// Cycles of 0x00-0x3F; undefined opcodes trap (12), WAI is charged apart.
constexpr uint8_t InherentCycles[64] = {
    12, 1, 12, 12, 1,  1,  1, 1, 1, 1, 1, 1,  1,  1,  1,  1,   //
    1,  1, 12, 12, 12, 12, 1, 1, 2, 2, 4, 1,  12, 12, 12, 12,  //
    3,  3, 3,  3,  3,  3,  3, 3, 3, 3, 3, 3,  3,  3,  3,  3,   //
    1,  1, 3,  3,  1,  1,  4, 4, 4, 5, 1, 10, 5,  7,  1,  12,  //
};

// 0x00-0x3F: inherent operations, branches and stack operations.
void ExecuteInherent(uint8_t op, int32_t target) {
    k.stepCycles = InherentCycles[op];
    switch (op) {
        case 0x01: break;  // NOP
        case 0x04: {       // LSRD
            uint16_t d = D();
            uint16_t r = d >> 1;
            SetD(r);
            SetNZ16(r);
            SetFlag(Ccr::C, d & 1);
            SetFlag(Ccr::V, d & 1);
            break;
        }
        case 0x05: {  // ASLD
            uint16_t d = D();
            uint16_t r = static_cast<uint16_t>(d << 1);
            SetD(r);
            SetNZ16(r);
            bool c = d & 0x8000;
            SetFlag(Ccr::C, c);
            SetFlag(Ccr::V, bool(r & 0x8000) != c);
            break;
        }
        case 0x06: k.ccr = k.a | 0xC0; break;  // TAP
        case 0x07: k.a = k.ccr; break;         // TPA
        case 0x08:
            ++k.x;
            SetFlag(Ccr::Z, k.x == 0);
            break;  // INX
        case 0x09:
            --k.x;
            SetFlag(Ccr::Z, k.x == 0);
            break;  // DEX
        case 0x0A: k.ccr &= ~Ccr::V; break;
        case 0x0B: k.ccr |= Ccr::V; break;
        case 0x0C: k.ccr &= ~Ccr::C; break;
        case 0x0D: k.ccr |= Ccr::C; break;
        case 0x0E: k.ccr &= ~Ccr::I; break;
        case 0x0F: k.ccr |= Ccr::I; break;
        case 0x10: k.a = Sub8(k.a, k.b, 0); break;  // SBA
        case 0x11: Sub8(k.a, k.b, 0); break;        // CBA
        case 0x16:
            k.b = k.a;
            SetLogic8(k.b);
            break;  // TAB
        case 0x17:
            k.a = k.b;
            SetLogic8(k.a);
            break;    // TBA
        case 0x18: {  // XGDX
            uint16_t d = D();
            SetD(k.x);
            k.x = d;
            break;
        }
        case 0x19: DecimalAdjust(); break;
        case OpSlp:
            // Sleeps while nothing is pending; a pending request with I set ends it.
            if (k.pendingInterrupts == 0) --k.pc;
            break;
        case 0x1B: k.a = Add8(k.a, k.b, 0); break;                 // ABA
        case 0x30: k.x = static_cast<uint16_t>(k.sp + 1); break;   // TSX
        case 0x31: ++k.sp; break;                                  // INS
        case 0x32: k.a = Pull(); break;                            // PULA
        case 0x33: k.b = Pull(); break;                            // PULB
        case 0x34: --k.sp; break;                                  // DES
        case 0x35: k.sp = static_cast<uint16_t>(k.x - 1); break;   // TXS
        case 0x36: Push(k.a); break;                               // PSHA
        case 0x37: Push(k.b); break;                               // PSHB
        case 0x38: k.x = Pull16(); break;                          // PULX
        case 0x39: k.pc = Pull16(); break;                         // RTS
        case 0x3A: k.x = static_cast<uint16_t>(k.x + k.b); break;  // ABX
        case 0x3B:                                                 // RTI
            k.ccr = Pull() | 0xC0;
            k.b = Pull();
            k.a = Pull();
            k.x = Pull16();
            k.pc = Pull16();
            break;
        case 0x3C: Push16(k.x); break;  // PSHX
        case 0x3D: {                    // MUL
            uint16_t r = static_cast<uint16_t>(k.a * k.b);
            SetD(r);
            SetFlag(Ccr::C, r & 0x80);
            break;
        }
        case OpWai:
            KeyboardIdleSkip::g_unrepeatable = true;
            --k.pc;  // stays on itself until an interrupt is taken
            if (k.ccr & Ccr::I) {
                // Nothing can wake it in this run: idle to the run's target.
                int32_t units = target - g_keyboardTime;
                k.stepCycles = units > 0 ? (units + 31) / 32 : 1;
            }
            break;
        case 0x3F:  // SWI
            StackRegisters(k.pc);
            k.pc = VectorAt(0xFFFA);
            break;
        default:
            if ((op & 0xF0) == 0x20) {  // branches
                int8_t offset = static_cast<int8_t>(Fetch());
                if (BranchTaken(op)) k.pc = static_cast<uint16_t>(k.pc + offset);
                break;
            }
            Trap();
            break;
    }
}

void ExecuteInstruction(int32_t target) {
    uint8_t op = k.opcode = Fetch();
    if (op >= 0x80)
        ExecuteAlu(op);
    else if (op >= 0x40)
        ExecuteUnary(op);
    else
        ExecuteInherent(op, target);
}

}  // namespace

bool KeyboardProcessor::Init() {
    if (g_keyboardSpace == nullptr) {
        g_keyboardSpace = new (std::nothrow) uint8_t[0x10000];
        if (g_keyboardSpace == nullptr) {
            if (g_host != nullptr)
                g_host->ShowMessage("Insufficient RAM to run Ostra!", "Memory Error...", MessageButtons::Ok,
                                    MessageIcon::Warning);
            return false;
        }
    }
    for (int i = 0; i < 0x1000; ++i) g_keyboardSpace[0xF000 + i] = KeyboardRomImage[i];
    g_serialLink.activity = 0;
    g_serialLink.flags = 0;
    g_aciaPair.keyboardStatus = 0;
    g_aciaPair.midiStatus = 0;
    Reset();
    g_keyboardTime = KeyboardTimeOfCpuCycle(g_cpu.odometer);
    KeyboardIdleSkip::Forget();
    return true;
}

void KeyboardProcessor::Reset() {
    KeyboardIdleSkip::Forget();
    for (int i = 0; i < 0xF000; ++i) g_keyboardSpace[i] = 0xFF;
    k.freeRunningCounter = 0;
    k.compareCountdown = 0xFFFE;
    g_serialLink.sciByteTime = 40960;
    g_keyboardSpace[Hd6301Reg::Tcsr] = 0;
    k.timerReadLatch = 0;
    g_keyboardSpace[Hd6301Reg::CounterHigh] = 0;
    g_keyboardSpace[Hd6301Reg::CounterLow] = 0;
    g_keyboardSpace[Hd6301Reg::P3csr] = 0x27;
    g_keyboardSpace[Hd6301Reg::Trcsr] = Trcsr::Tdre;
    k.serialReadLatch = Trcsr::Tdre;
    k.sciShiftRegister = 0;
    // The processor's rate counts as not E/128 and the noise source runs until
    // the firmware writes RMCR.
    if (g_serialLink.activity & LinkActivity::MidiSending) AciaPair::AbandonMidiTransmission();
    g_serialLink.activity = static_cast<uint8_t>((g_serialLink.activity & 0x57) | 0x28);
    g_serialLink.flags |= LinkFlag::Active;
    k.x = 0xFFFF;
    k.sp = 0xFFFF;
    k.a = k.b = k.ccr = 0xFF;
    k.pc = VectorAt(0xFFFE);
}

namespace {

// One step: an interrupt or an instruction (with an interrupt it lets
// through), then the time, the mouse, the serial line and the timer.
[[gnu::always_inline]] inline void Step(int32_t target, bool mouseStepping) {
    k.stepCycles = 0;
    if (k.pendingInterrupts != 0 && !(k.ccr & Ccr::I)) {
        uint8_t op = g_keyboardSpace[k.pc];
        if (op == OpWai || op == OpSlp) ++k.pc;
        TakeInterrupt();
    } else {
        ExecuteInstruction(target);
        if (k.pendingInterrupts != 0 && !(k.ccr & Ccr::I)) TakeInterrupt();
    }
    const int32_t cycles = k.stepCycles;
    g_keyboardTime += cycles * 32;
    if (mouseStepping) KeyboardProcessor::StepMouse(cycles * 32);
    if (g_serialLink.flags & LinkFlag::Active) {
        // Each activity's own bit is checked again inside: an earlier one may
        // end or start another within this step.
        if (g_serialLink.activity & LinkActivity::MidiSending) AciaPair::StepMidiTransmitter(cycles);
        if (g_serialLink.activity & LinkActivity::AciaSending) AciaPair::StepKeyboardTransmitter(cycles);
        if (g_serialLink.activity & LinkActivity::ProcessorSending) KeyboardProcessor::StepProcessorTransmitter(cycles);
        if (g_serialLink.activity & LinkActivity::WakeUp) KeyboardProcessor::StepWakeUp(cycles);
        if (g_serialLink.activity & LinkActivity::Noise) KeyboardProcessor::StepNoise(cycles);
    }
    // The usual step: the counter neither wraps nor meets the compare value.
    if (k.freeRunningCounter + static_cast<uint32_t>(cycles) < 0x10000 && k.compareCountdown >= cycles) {
        k.freeRunningCounter += static_cast<uint32_t>(cycles);
        k.compareCountdown -= cycles;
    } else {
        KeyboardProcessor::StepTimer(cycles);
    }
}

}  // namespace

int KeyboardProcessor::RunUntil() {
    if (g_keyboardSpace == nullptr) return 626;  // before Init: nothing to run
    const int32_t target = KeyboardTimeOfCpuCycle(g_cpu.odometer);
    PrepareMouse(target);
    // Only an axis with a period steps, and nothing in the run below gives one
    // a period: with the mouse still, the per-instruction step is skipped.
    const bool mouseStepping = g_mouseQuadrature[0].x.period > 0 || g_mouseQuadrature[0].y.period > 0 ||
                               g_mouseQuadrature[1].x.period > 0 || g_mouseQuadrature[1].y.period > 0;
    if (KeyboardIdleSkip::CanRun(mouseStepping)) {
        KeyboardIdleSkip::BeginRun();
        while (g_keyboardTime < target) {
            if (KeyboardIdleSkip::g_armed && KeyboardIdleSkip::Skip(target)) continue;
            const uint16_t pc = k.pc;
            // Code outside the ROM may change under the skip's feet.
            KeyboardIdleSkip::g_unrepeatable = pc < 0xF000 || pc > 0xFFFD;
            Step(target, false);
            KeyboardIdleSkip::Record(pc);
        }
    } else {
        KeyboardIdleSkip::EndPlainRun();
        while (g_keyboardTime < target) Step(target, mouseStepping);
    }
    if (!(g_serialLink.flags & LinkFlag::Active)) return 626;
    int32_t r = 625;
    auto shorten = [&r](bool running, int32_t countdown) {
        if (!running) return;
        if (countdown <= 0)
            r = 0;
        else if (countdown < r)
            r = countdown;
    };
    const uint8_t activity = g_serialLink.activity;
    shorten(activity & LinkActivity::MidiSending, g_serialLink.midiTxCountdown);
    shorten(activity & LinkActivity::AciaSending, g_serialLink.aciaTxCountdown);
    shorten(activity & LinkActivity::ProcessorSending, g_serialLink.sciTxCountdown);
    shorten(activity & LinkActivity::Noise, g_serialLink.noiseCountdown);
    return r + 1;
}
