// 68000 disassembler: turns the instruction at an emulated address into one
// line of text and tells where the next instruction begins. The top ten bits
// of the opcode choose an instruction formatter, every effective-address field
// goes through one of 64 operand formatters. Static state, not re-entrant.
#pragma once

#include <array>
#include <cstdint>

// Reads the 16-bit word at a 68000 address (low 16 bits of the result used).
using DisasmWordReader = uint32_t (*)(uint32_t address);
// An instruction or operand formatter: reads g_disasmOpcode, takes its
// extension words at g_disasmAddress, writes g_disasmText or g_disasmOperand.
using DisasmFormatter = void (*)();

constexpr int kDisasmLineSize = 80;
constexpr int kDisasmOperandSize = 32;
constexpr int kDisasmRegisterListSize = 33;  // longest list is 32 characters

extern int32_t g_disasmAddress;  // next word to read; never masked or aligned here
extern uint16_t g_disasmOpcode;
extern char g_disasmLine[kDisasmLineSize];
extern char g_disasmText[kDisasmLineSize];
extern char g_disasmOperand[kDisasmOperandSize];

extern const std::array<DisasmFormatter, 1024> g_disasmMainTable;     // by opcode >> 6
extern const std::array<DisasmFormatter, 64> g_disasmEaTable;         // by mode * 8 + register
extern const std::array<DisasmFormatter, 64> g_disasmGroup4E40Table;  // by opcode & 0x3f
extern const std::array<uint8_t, 1024> g_disasmImmediateSize;         // by opcode >> 6
extern const char g_disasmRegisterNames[33];

namespace Disassembler {

void SetAddress(int32_t address);
int32_t GetAddress();
// Disassembles the instruction at the current address and moves past it; the
// text stays valid until the next call.
char* DisassembleNext();
// Disassembles at an address and returns the address of the next instruction.
int32_t DisassembleAt(int32_t address);
uint32_t FetchLong();

// Where the words come from: Cpu::DebugReadWord unless a reader is set here
// (tests and the command-line tool read from a plain buffer). nullptr restores
// the processor's reader.
void SetWordReader(DisasmWordReader reader);

void FormatGroup4E40();
void FormatUndefined();
// The operand formatters (FormatOperand<mode * 8 + register>) are reached
// through g_disasmEaTable only.

// Writes a MOVEM mask (bit 0 = d0 ... bit 15 = a7) as runs such as d0-d3/a5
// into a buffer of at least kDisasmRegisterListSize characters.
void FormatRegisterList(uint16_t mask, char* buffer);
uint16_t ReverseMask(uint16_t mask);

}  // namespace Disassembler
