/* A stand-in STX library of our own, built to the emulator's interface
   (floppy/pasti_abi.h), for the bridge's tests: it notes every call in
   fake_pasti.log, answers from fake_pasti.control, and lets the test make it
   call the emulator back (DMA, motor, interrupt line). */
#include <stdint.h>
#include <string.h>

#include "tests/floppy/fake_pasti.h"

FakePasti fake_pasti;

static int32_t Io(int32_t kind, PastiIoRecord* io) {
    FakePastiCall c = {kind, io->address, io->data, io->pc, io->clock};
    fake_pasti.log.last = c;
    fake_pasti.log.ioCalls++;
    if (kind == PASTI_IO_UPDATE) fake_pasti.log.updates++;
    if (kind == PASTI_IO_READ) io->data = fake_pasti.control.readValue | (io->address & 0xFF);
    io->irqLine = fake_pasti.control.irqLine;
    return 1;
}

static void WritePortA(uint32_t value, uint32_t clock) {
    fake_pasti.log.portA = value;
    fake_pasti.log.portAClock = clock;
}

static void Reset(int32_t hard) {
    (void)hard;
    fake_pasti.log.resets++;
}

static int32_t LoadImage(int32_t drive, int32_t a, int32_t b, int32_t c, const PastiImageRecord* image) {
    fake_pasti.log.images++;
    fake_pasti.log.imageArgs[0] = drive;
    fake_pasti.log.imageArgs[1] = a;
    fake_pasti.log.imageArgs[2] = b;
    fake_pasti.log.imageArgs[3] = c;
    fake_pasti.log.image = *image;
    if (image->bytes != 0 && image->length >= 4) memcpy(fake_pasti.log.imageHead, image->bytes, 4);
    return fake_pasti.control.acceptImage;
}

/* The state: the size asked for, each byte i holding i + 1, the first four the clock. */
static int32_t SaveState(PastiStateRecord* state) {
    fake_pasti.log.saves++;
    if (state->buffer == 0) {
        state->size = fake_pasti.control.stateSize;
        return 1;
    }
    fake_pasti.log.saveClock = state->clock;
    for (uint32_t i = 0; i < state->size; ++i) state->buffer[i] = (uint8_t)(i + 1);
    if (state->size >= 4) memcpy(state->buffer, &state->clock, 4);
    return 1;
}

static int32_t LoadState(PastiStateRecord* state) {
    fake_pasti.log.loads++;
    fake_pasti.log.loadedSize = state->size;
    memcpy(fake_pasti.log.loadedState, state->buffer,
           state->size < sizeof fake_pasti.log.loadedState ? state->size : sizeof fake_pasti.log.loadedState);
    state->clock = fake_pasti.control.loadedClock;
    return 1;
}

static int32_t DriveStatus(PastiDriveStatus* status) {
    fake_pasti.log.statusCalls++;
    status->motorOn = fake_pasti.control.motorOn;
    status->headTrack = fake_pasti.control.headTrack;
    return 1;
}

static const PastiFunctions functions = {
    Io, WritePortA, 0, 0, Reset, 0, LoadImage, 0, 0, 0, 0, SaveState, LoadState, 0, 0, DriveStatus,
};

int32_t pastiInit(PastiInitBlock* block) {
    fake_pasti.log.inits++;
    fake_pasti.log.initBlock = *block;
    fake_pasti.callbacks = *block->callbacks;
    if (!fake_pasti.control.initResult) return 0;
    block->functions = &functions;
    return 1;
}

/* The test's handles on the callbacks. */
int32_t fake_pasti_dma(uint32_t count, uint32_t stAddress, const uint8_t* bytes) {
    PastiDmaRecord record = {0, count, stAddress, 0, bytes};
    return fake_pasti.callbacks.dmaTransfer(&record);
}

void fake_pasti_motor(int32_t on) { fake_pasti.callbacks.motor(on); }

void fake_pasti_irq(int32_t line) { fake_pasti.callbacks.irq(line); }
