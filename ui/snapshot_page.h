// The snapshot page: the ten memory snapshot slots with the preview picture
// stored in each, loading, overwriting and erasing a slot, saving the screen
// capture as a picture, and the sound (WAV or YM6) and movie recorders.
#pragma once

#include <cstdint>
#include <string>

#include "ui/page_controls.h"

namespace SnapshotId {
constexpr int FirstSlot = 1202;  // "Slot 1" to "Slot 10": 1202 to 1211
constexpr int LastSlot = 1211;
constexpr int LoadRun = 1168;
constexpr int Overwrite = 1170;
constexpr int Erase = 1175;
constexpr int CaptureInfo = 1180;
constexpr int Preview = 1169;
constexpr int Unused = 1181;
constexpr int SoundStatus = 1182;
constexpr int Bmp = 1166;
constexpr int Gif = 1167;
constexpr int SaveScreenshot = 1165;
constexpr int Movie = 1172;
constexpr int MovieLabel = 1213;
constexpr int MovieStatus = 1212;
constexpr int Wav = 1173;
constexpr int Ym = 1174;
constexpr int Sound = 1171;
constexpr int WaitYm = 1183;
}  // namespace SnapshotId

extern int32_t g_screenshotAsGif;  // 1 GIF, 0 BMP
extern int32_t g_recordWav;        // 1 WAV, 0 YM6
extern int32_t g_waitYmWrite;
extern uint8_t g_soundRecording;

class SnapshotPage {
public:
    SnapshotPage();

    PageControls controls;

    // The preview control shows g_slotPreview, or black while `previewBlack`;
    // previewSerial changes whenever it is to be painted again.
    bool previewBlack = false;
    int previewSerial = 0;

    // Buttons, radios and the check box by control id.
    void Command(int id);
    void UpdateRecorderTexts();

private:
    void ChooseSlot(int slot);
    void SoundButton();
    void MovieButton();
    void Paint(bool black);

    std::string moviePath_;
};
