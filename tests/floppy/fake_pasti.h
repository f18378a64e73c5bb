/* The stand-in STX library's notes and answers, shared by the library and
   the tests that load it. */
#ifndef OSTRA_TESTS_FAKE_PASTI_H
#define OSTRA_TESTS_FAKE_PASTI_H

#include <stdint.h>

#include "floppy/pasti_abi.h"

typedef struct FakePastiCall {
    int32_t kind;
    uint32_t address, data, pc, clock;
} FakePastiCall;

typedef struct FakePasti {
    /* What the library answers. */
    struct {
        int32_t initResult;
        int32_t irqLine;    /* returned by every I/O call */
        uint32_t readValue; /* ORed with the low byte of the address on reads */
        int32_t acceptImage;
        uint32_t stateSize; /* reported by the save function */
        uint32_t motorOn;
        uint8_t headTrack;
        uint32_t loadedClock; /* returned by the load function */
    } control;
    /* What the library was given. */
    struct {
        int32_t inits, resets, images, saves, loads, statusCalls;
        PastiInitBlock initBlock;
        FakePastiCall last; /* the last I/O call */
        int32_t ioCalls, updates;
        uint32_t portA, portAClock;
        int32_t imageArgs[4];
        PastiImageRecord image;
        uint8_t imageHead[4];
        uint32_t saveClock;
        uint8_t loadedState[64];
        uint32_t loadedSize;
    } log;
    PastiCallbacks callbacks;
} FakePasti;

#endif
