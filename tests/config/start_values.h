// The values the settings globals and the ROM list hold before the first
// load, for tests and fuzz targets that load settings again and again.
#pragma once

#include "config/machine_core_link.h"
#include "config/rom_list.h"
#include "config/settings.h"

inline void ResetSettingsToStartValues() {
    ForceVBLSync = FrameSkip = VideoDevice = VideoAdapter = VideoRefresh = 0;
    bFullscreen = false;
    bAskFullscreen = true;
    bConfirmQuit = 1;
    bForceDesktop = nCurrentSlot = 0;
    RAMSize = 2;
    FastDisk = bProfile = bSoundDebug = Machine = bDontShow = bSoundStickyFocus = bSoundStereo = 0;
    bUseJoystick = bUseTexture = FullSpeed = 0;
    bUseTextureFiltering = false;
    YMSound = bDacSound = bLowPass = DiskSound = bDefautMemRun = bArrowForJoystick = g_softwareMode = 1;
    DriveA[0] = DriveB[0] = Directory[0] = '\0';
    AutoInsertDiskA = AutoAskReset = 1;
    FloppyAProtected = 0;
    while (g_romList.Count() > 0) g_romList.Remove(g_romList.IdAt(0));
    g_romList.nextId = 0;
    g_autorun = 0;
    g_autorunPath[0] = '\0';
}
