// The program's global objects with constructors and destructors. C++ fixes
// no construction order across files, so they are not built by the runtime:
// GlobalObjects::Construct builds them in one place, in their fixed order,
// before the entry runs, and GlobalObjects::Destroy runs their exit actions in
// the reverse order after it has returned. Everything else global is plain
// data with fixed initial values.
#pragma once

#include "config/rom_list.h"
#include "floppy/fdc.h"
#include "floppy/floppy_drive.h"
#include "recorders/avi_recorder.h"
#include "recorders/screenshot.h"
#include "recorders/sound_recorder.h"
#include "snapshot/snapshot_registry.h"
#include "sound/ym2149.h"
#include "ui/osd.h"
#include "ui/section_profiler.h"

extern SectionProfiler& g_soundProfiler;
extern SectionProfiler& g_videoProfiler;
extern SectionProfiler& g_frameProfiler;
extern SnapshotRegistry& g_snapshotRegistry;
extern Screenshot& g_screenshot;
extern AviRecorder& g_aviRecorder;
extern FloppyDrive& g_driveA;
extern FloppyDrive& g_driveB;
// g_romList (config/rom_list.h) and g_osdLines are built here too.

namespace GlobalObjects {
// Builds every object, each completely before the next. A second call
// without Destroy in between does nothing.
void Construct();
// The exit actions in reverse order: the ROM list frees its entries, drive B
// and then drive A eject (drive A writes a modified, writable image back),
// the movie recorder closes its file, the screenshot frees its capture.
void Destroy();
bool Constructed();
}  // namespace GlobalObjects
