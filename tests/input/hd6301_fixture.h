// A keyboard processor with a test program instead of the firmware: code is
// poked into the space and run one step at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "cpu/cpu.h"
#include "input/acia.h"
#include "input/keyboard_processor.h"
#include "machine/io_registers.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"

class Hd6301Test : public ::testing::Test {
protected:
    KeyboardProcessor& k = g_keyboardProcessor;

    void SetUp() override {
        g_cpu.odometer = 0;
        ASSERT_TRUE(KeyboardProcessor::Init());
        k.pendingInterrupts = 0;
        // E/128 with the internal clock: no noise bytes in the way.
        KeyboardProcessor::WriteRegister(Hd6301Reg::Rmcr, 0x05);
        k.pc = 0x2000;
        k.sp = 0x00F0;
        k.x = 0;
        k.a = k.b = 0;
        k.ccr = 0xC0 | Ccr::I;
    }

    void Load(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes) g_keyboardSpace[address++] = byte;
    }

    // Runs exactly one step from keyboard time 0 and returns its cycles.
    int Step() {
        g_keyboardTime = 0;
        g_cpu.odometer = 1;
        KeyboardProcessor::RunUntil();
        return k.stepCycles;
    }

    // Runs from keyboard time 0 to the first step boundary at or past `cycles`
    // processor cycles (the run's target is within one unit below that).
    int RunCycles(int cycles) {
        g_keyboardTime = 0;
        int32_t cpu = static_cast<int32_t>(cycles * 32 / KeyboardUnitsPerCpuCycle) + 2;
        while (KeyboardTimeOfCpuCycle(cpu) > cycles * 32) --cpu;
        g_cpu.odometer = cpu;
        return KeyboardProcessor::RunUntil();
    }

    uint16_t StackWord(uint16_t address) const {
        return static_cast<uint16_t>((g_keyboardSpace[address] << 8) | g_keyboardSpace[address + 1]);
    }
};
