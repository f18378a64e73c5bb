/* The binary interface between the emulator and an outside STX library: the
   records passed in each direction, the library's function table, the
   emulator's callbacks and the one entry point looked up by name. The
   library is loaded at run time; every integer field has a fixed width and
   pointers are the host's own (64-bit on the hosts the emulator runs on).
   Plain C, so that a library can be written against it in C. */
#ifndef OSTRA_FLOPPY_PASTI_ABI_H
#define OSTRA_FLOPPY_PASTI_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The entry point: takes the init block, fills its function table pointer
   and returns nonzero on success. */
#define PASTI_INIT_SYMBOL "pastiInit"

/* Kinds of the I/O function. */
#define PASTI_IO_UPDATE 0
#define PASTI_IO_READ 1
#define PASTI_IO_WRITE 2

/* One access of the floppy register page, or a periodic update. */
typedef struct PastiIoRecord {
    uint32_t address;     /* ST address of the register */
    uint32_t data;        /* the value written, or the value read on return */
    uint32_t pc;          /* the processor's program counter */
    uint32_t clock;       /* the library's clock: processor cycles */
    int32_t updateResult; /* result of an update */
    int32_t irqLine;      /* on return: nonzero while the interrupt line is active */
    uint32_t reserved[6];
} PastiIoRecord;

/* A DMA transfer the library asks for: count bytes, in ST order, to ST RAM. */
typedef struct PastiDmaRecord {
    uint32_t reserved0;
    uint32_t count;
    uint32_t stAddress;
    uint32_t reserved1;
    const uint8_t* bytes;
} PastiDmaRecord;

/* An image handed to the library. */
typedef struct PastiImageRecord {
    uint32_t mode;         /* 2 */
    uint32_t flags;        /* 3 */
    uint32_t length;       /* bytes of the image file */
    uint32_t bufferLength; /* the same */
    const char* extension; /* ".stx" */
    const uint8_t* bytes;  /* the image file; kept by the emulator while the disk is in */
    uint32_t reserved[4];
} PastiImageRecord;

/* Saving: with a null buffer the library returns the state's size in size;
   with a buffer of that size and the clock it writes the state. Loading: the
   buffer and its size in, the clock the state was saved at out. */
typedef struct PastiStateRecord {
    uint8_t* buffer;
    uint32_t size;
    uint32_t clock;
} PastiStateRecord;

/* The drive as the library sees it. */
typedef struct PastiDriveStatus {
    uint32_t motorOn; /* nonzero while the motor runs */
    uint8_t reserved0[9];
    uint8_t headTrack; /* the head's track */
    uint8_t reserved1[18];
} PastiDriveStatus;

/* The emulator's callbacks. */
typedef struct PastiCallbacks {
    int32_t (*dmaTransfer)(const PastiDmaRecord* record); /* returns 1 */
    void (*motor)(int32_t on);
    void (*irq)(int32_t line); /* nonzero: the line is active */
    void* reserved3;
    void (*spare4)(void); /* do nothing */
    void (*spare5)(void); /* do nothing */
    void* reserved6;
} PastiCallbacks;

/* The library's function table; unlisted entries are never called. */
typedef struct PastiFunctions {
    int32_t (*io)(int32_t kind, PastiIoRecord* io);     /* 0 */
    void (*writePortA)(uint32_t value, uint32_t clock); /* 1 */
    void* entry2;
    void* entry3;
    void (*reset)(int32_t hard); /* 4 */
    void* entry5;
    int32_t (*loadImage)(int32_t drive, int32_t a, int32_t b, int32_t c,
                         const PastiImageRecord* image); /* 6: called with 0, 1, 1, 0 */
    void* entry7;
    void* entry8;
    void* entry9;
    void* entry10;
    int32_t (*saveState)(PastiStateRecord* state); /* 11 */
    int32_t (*loadState)(PastiStateRecord* state); /* 12 */
    void* entry13;
    void* entry14;
    int32_t (*driveStatus)(PastiDriveStatus* status); /* 15 */
} PastiFunctions;

typedef struct PastiInitBlock {
    uint32_t size;               /* sizeof (PastiInitBlock) */
    uint32_t version;            /* 3 */
    uint32_t applicationVersion; /* 2 */
    uint32_t flags;              /* 1 */
    uint32_t reserved;           /* 0 */
    uint32_t padding;
    const PastiCallbacks* callbacks; /* valid during the init call only */
    const PastiFunctions* functions; /* filled by the library */
} PastiInitBlock;

typedef int32_t (*PastiInitFunction)(PastiInitBlock* block);

#ifdef __cplusplus
}
#endif

#endif
