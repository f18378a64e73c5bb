// Storage, construction order and exit order of the global objects.
#include "machine/global_objects.h"

#include <new>

#include "machine/scheduler.h"

namespace {

// Static storage that holds an object only between Construct and Destroy; a
// reference to it is a constant, so no code runs for it before main.
template <class T>
union Slot {
    // Active until Construct builds object in the same bytes; the constexpr constructor has to
    // initialise some member, and a char needs no code from T.
    char none;
    T object;
    constexpr Slot() : none() {}
    // A T with its own destructor would leave the union without one. The empty body ends nothing,
    // so ending object is left to Destroy.
    ~Slot() {}
};

constinit Slot<SectionProfiler> soundProfiler;
constinit Slot<SectionProfiler> videoProfiler;
constinit Slot<SectionProfiler> frameProfiler;
constinit Slot<Ym2149> ym;
constinit Slot<SnapshotRegistry> snapshotRegistry;
constinit Slot<Screenshot> screenshot;
constinit Slot<AviRecorder> aviRecorder;
constinit Slot<DcFilter> ymDcFilter;
constinit Slot<FloppyDrive> driveA;
constinit Slot<FloppyDrive> driveB;
constinit Slot<RomList> romList;

bool constructed = false;

}  // namespace

// Binding takes only the address, so these references are valid before Construct; using the object
// behind one is not.
SectionProfiler& g_soundProfiler = soundProfiler.object;
SectionProfiler& g_videoProfiler = videoProfiler.object;
SectionProfiler& g_frameProfiler = frameProfiler.object;
Ym2149& g_ym = ym.object;
SnapshotRegistry& g_snapshotRegistry = snapshotRegistry.object;
Screenshot& g_screenshot = screenshot.object;
AviRecorder& g_aviRecorder = aviRecorder.object;
DcFilter& g_ymDcFilter = ymDcFilter.object;
FloppyDrive& g_driveA = driveA.object;
FloppyDrive& g_driveB = driveB.object;
RomList& g_romList = romList.object;

namespace GlobalObjects {

void Construct() {
    if (constructed) return;
    new (&soundProfiler.object) SectionProfiler();
    new (&videoProfiler.object) SectionProfiler();
    new (&frameProfiler.object) SectionProfiler();
    new (&ym.object) Ym2149(CpuClockHz, 4, 44100);
    new (&snapshotRegistry.object) SnapshotRegistry();
    new (&screenshot.object) Screenshot();
    new (&aviRecorder.object) AviRecorder();
    new (&ymDcFilter.object) DcFilter();
    new (&driveA.object) FloppyDrive();
    new (&driveB.object) FloppyDrive();
    new (&romList.object) RomList();
    // The lines have no slot here: they are only marked inactive, and Destroy has nothing to end
    // for them.
    for (OsdLine& line : g_osdLines) line.active = false;
    constructed = true;
}

void Destroy() {
    if (!constructed) return;
    // Cleared first, so that a nested call returns at once and a later Construct builds everything
    // afresh.
    constructed = false;
    romList.object.~RomList();
    // Both drives eject while both still exist. A start-up that fails after InsertStartupDisk does
    // not pass EjectAtExit, so drive A may still hold its disk here.
    driveB.object.Eject();
    driveA.object.Eject();
    driveB.object.~FloppyDrive();
    driveA.object.~FloppyDrive();
    ymDcFilter.object.~DcFilter();
    aviRecorder.object.~AviRecorder();
    screenshot.object.~Screenshot();
    snapshotRegistry.object.~SnapshotRegistry();
    ym.object.~Ym2149();
    frameProfiler.object.~SectionProfiler();
    videoProfiler.object.~SectionProfiler();
    soundProfiler.object.~SectionProfiler();
}

bool Constructed() { return constructed; }

}  // namespace GlobalObjects
