// Snapshot page: slots, preview, screenshot and the recorders.
#include "ui/snapshot_page.h"

#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "files/shown.h"
#include "machine/global_objects.h"
#include "recorders/avi_recorder.h"
#include "recorders/new_file.h"
#include "recorders/screenshot.h"
#include "recorders/sound_recorder.h"
#include "snapshot/snapshot_registry.h"
#include "ui/compression_dialog.h"
#include "ui/main_window.h"
#include "ui/menu_actions.h"

// Runs the page that saves, loads and erases the ten snapshot slots and drives the screenshot,
// sound and movie recorders. The constructor lays out the controls and sets them from the global
// state; after that Command receives each control's id and passes slots, sound and movie on to
// their own methods. The choices and the sound flag are globals, so a page built later shows them
// again. The preview pixels are shared through g_slotPreview, and Paint tells the view how to show
// them.
int32_t g_screenshotAsGif = 1;
int32_t g_recordWav = 1;
int32_t g_waitYmWrite = 1;
// Holds 0 or 1 only, because SoundButton flips it with an exclusive or.
uint8_t g_soundRecording = 0;

namespace {

// The format must take exactly one int. Output beyond 95 characters is cut.
std::string Format(const char* format, int n) {
    char text[96];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// Texts with a path in them: the path is an argument, never the format, and
// shown escaped.
std::string WithPath(const char* format, const char* path) {
    char text[600];
    std::snprintf(text, sizeof text, format, AtomicFile::Shown(path != nullptr ? path : "").c_str());
    return text;
}

// A failure's text, and on a line of its own the system's reason.
std::string WithReason(const std::string& text, const std::string& reason) { return text + "\n" + reason; }

// Slots count from 0 here and from 1 in the texts, so nCurrentSlot 3 reads "slot 4"; a value
// outside 0 to 9 means that no slot is chosen.
bool SlotChosen() { return nCurrentSlot >= 0 && nCurrentSlot <= 9; }

// A slot's message, with the system's reason on a line of its own when the
// slot's file could not be opened, read or written.
std::string WithFileReason(const std::string& text) {
    // Reads what the last registry call left behind, so the text has to be built before another
    // slot operation runs.
    const int error = g_snapshotRegistry.fileError;
    if (error == 0) return text;
    const std::string& reason = g_snapshotRegistry.fileReason;
    return WithReason(text, reason.empty() ? std::strerror(error) : reason);
}

}  // namespace

SnapshotPage::SnapshotPage() {
    using K = ControlKind;
    using namespace SnapshotId;
    PageControls& c = controls;
    c.Add(0, K::Label, "Memory Snapshot :", 5, 5);
    c.Add(0, K::Line, "", 5, 15, 90, 1);
    // Ten units down are 16 or 17 pixels: slots 0, 1 and 2 start 40, 56 and 73 pixels below the
    // page's top, which leaves room for boxes 15 pixels high.
    for (int i = 0; i < 10; ++i)
        c.Add(FirstSlot + i, K::Radio, "Slot " + std::to_string(i + 1), 10, 25 + 10 * i, 55, 10);
    c.Add(LoadRun, K::Button, "Load && Run Slot !", 10, 140, 85, 13);
    c.Add(Overwrite, K::Button, "Overwrite Slot", 10, 155, 85, 13);
    c.Add(Erase, K::Button, "Erase Slot", 10, 180, 85, 13);
    c.Add(CaptureInfo, K::Text, "", 105, 4, 290, 8);
    c.Add(0, K::Line, "", 105, 13, 274, 1);
    // The preview is 400 x 300 pixels.
    c.Add(Preview, K::Picture, "HAck to have custom draw", 115, 15, 267, 185);
    c.Add(0, K::Line, "", 105, 210, 276, 1);
    c.Add(0, K::Label, "Recording Status :", 105, 218);
    c.Add(0, K::Line, "", 105, 229, 276, 1);
    c.Add(Unused, K::Text, "", 105, 234, 275, 8);
    c.Add(SoundStatus, K::Text, "", 105, 249, 275, 8);
    c.Add(0, K::Line, "", 105, 263, 276, 1);
    c.Add(0, K::Label, "Screen Shot :", 400, 5);
    c.Add(0, K::Line, "", 400, 15, 105, 1);
    c.Add(0, K::Label, "Picture Format :", 400, 20);
    c.Add(Bmp, K::Radio, "BMP", 480, 20, 0, 0);
    c.Add(Gif, K::Radio, "GIF", 480, 31, 0, 0);
    c.Add(SaveScreenshot, K::Button, "Save Screenshot", 400, 45, 105, 13);
    c.Add(0, K::Label, "Movie recorder", 400, 75);
    c.Add(0, K::Line, "", 400, 85, 105, 1);
    c.Add(Movie, K::Button, "Movie Record", 400, 90, 105, 13);
    c.Add(MovieLabel, K::Label, "Status :", 400, 110, 105, 8);
    c.Add(MovieStatus, K::Text, "", 400, 120, 125, 8);
    c.Add(0, K::Label, "Sound Recorder", 400, 160);
    c.Add(0, K::Line, "", 400, 170, 105, 1);
    c.Add(0, K::Label, "Sound Format", 400, 175);
    c.Add(Wav, K::Radio, "WAV", 480, 175, 0, 0);
    c.Add(Ym, K::Radio, "YM", 480, 186, 0, 0);
    c.Add(Sound, K::Button, "Start Recording", 400, 200, 105, 13);
    c.Add(WaitYm, K::CheckBox, "Wait YM write", 400, 220, 90, 10);
    c.Add(0, K::Picture, "", 435, 245, 85, 65);

    // Has to follow the Add calls: before them these ids would reach only the hidden dummy and the
    // texts would be lost.
    UpdateRecorderTexts();
    const Screenshot& shot = g_screenshot;
    // A capture 800 pixels wide is listed with twice its stored height, so 800 by 300 reads
    // "800*600"; other widths keep theirs.
    const int height = shot.captureWidth == 800 ? shot.captureHeight * 2 : shot.captureHeight;
    char info[128];
    // Both endings carry the closing bracket, giving "16 colors) :" or "1 color) :".
    std::snprintf(info, sizeof info, "Screen Shot Preview (%d*%d, %d color%s", shot.captureWidth, height,
                  shot.colourCount, shot.colourCount > 1 ? "s) :" : ") :");
    c[CaptureInfo].text = info;
    c[g_screenshotAsGif ? Gif : Bmp].checked = true;
    c[g_recordWav ? Wav : Ym].checked = true;
    c[WaitYm].checked = g_waitYmWrite != 0;
    c[SaveScreenshot].enabled = shot.HasCapture();
    const bool chosen = SlotChosen();
    for (int id : {Overwrite, LoadRun, Erase}) c[id].enabled = chosen;
    if (chosen) c[FirstSlot + nCurrentSlot].checked = true;
    // A new page starts with the current capture in the preview, even when a slot is already
    // chosen; without a capture the buffer is left alone and previewBlack is set instead.
    if (shot.HasCapture()) shot.CopyPreview(g_slotPreview);
    previewBlack = !shot.HasCapture();
}

// The serial rises on every call, so a new picture can be told from the old one even when the
// black flag stays the same.
void SnapshotPage::Paint(bool black) {
    previewBlack = black;
    ++previewSerial;
}

// Derives the button and status texts from the recorders' present state, so it must run after that
// state has changed. The sound status set here is general; SoundButton replaces it with one that
// names the file.
void SnapshotPage::UpdateRecorderTexts() {
    using namespace SnapshotId;
    controls[Sound].text = g_soundRecording ? "Stop Recording" : "Start Recording";
    controls[SoundStatus].text = g_soundRecording ? "SOUND is actually recording !" : "";
    if (g_aviRecorder.recording) {
        // The fallback to 50 keeps the division away from a zero rate. At 50 frames per second,
        // 4500 frames make 90 seconds, shown as 01:30.
        const int fps = g_aviRecorder.framesPerSecond > 0 ? g_aviRecorder.framesPerSecond : 50;
        const int seconds = g_aviRecorder.frameCounter > 0 ? g_aviRecorder.frameCounter / fps : 0;
        char text[64];
        std::snprintf(text, sizeof text, "Recording... ( %02d:%02d )", seconds / 60, seconds % 60);
        controls[Movie].text = "Stop Recording";
        controls[MovieStatus].text = text;
    } else {
        controls[Movie].text = "Start Recording";
        controls[MovieStatus].text = std::string(36, ' ');
    }
}

// Expects a slot from 0 to 9 and does not check it; Command guarantees that by testing the id
// range first.
void SnapshotPage::ChooseSlot(int slot) {
    using namespace SnapshotId;
    nCurrentSlot = slot;
    controls.CheckRadio(FirstSlot, LastSlot, FirstSlot + slot);
    if (g_snapshotRegistry.ReadSlotPreview(slot)) {
        for (int id : {Overwrite, LoadRun, Erase}) controls[id].enabled = true;
        // The preview buffer now belongs to the slot rather than to the current capture, so the
        // screenshot button is switched off.
        controls[SaveScreenshot].enabled = false;
    } else {
        // Clears the picture of the slot chosen before, which would otherwise appear to belong to
        // this one. Such a slot can be written, but not loaded or erased.
        std::memset(g_slotPreview, 0, sizeof g_slotPreview);
        controls[Overwrite].enabled = true;
        controls[LoadRun].enabled = false;
        controls[Erase].enabled = false;
    }
    // False even for a slot without a preview: the zeroed buffer itself is what gets shown.
    Paint(false);
}

// Slot ids are handled as a range before the switch, and an unknown id does nothing. The slot
// actions test SlotChosen again instead of relying on their buttons being disabled.
void SnapshotPage::Command(int id) {
    using namespace SnapshotId;
    if (id >= FirstSlot && id <= LastSlot) return ChooseSlot(id - FirstSlot);
    switch (id) {
        case LoadRun:
            if (!SlotChosen()) return;
            // The slot is checked whole before the machine is reset, so a
            // damaged slot leaves the session as it was.
            if (g_snapshotRegistry.ResetAndLoadSlot(nCurrentSlot))
                LeaveMenuToRun();
            else
                MenuMessage(WithFileReason(Format("ERROR: Unable to load slot %d", nCurrentSlot + 1)).c_str(),
                            g_versionString, MessageStyle::Ok);
            return;
        case Overwrite: {
            if (!SlotChosen()) return;
            // The buffer may still hold the picture of a slot picked earlier, so it is refilled
            // from the capture, or zeroed without one, before SaveSlot runs.
            if (g_screenshot.HasCapture())
                g_screenshot.CopyPreview(g_slotPreview);
            else
                std::memset(g_slotPreview, 0, sizeof g_slotPreview);
            const bool ok = g_snapshotRegistry.SaveSlot(nCurrentSlot);
            const std::string text =
                ok ? Format("Slot %d has been overwritten.", nCurrentSlot + 1)
                   : WithFileReason(Format("ERROR: Unable to owerwrite slot %d", nCurrentSlot + 1));
            MenuMessage(text.c_str(), g_versionString, MessageStyle::Ok);
            return;
        }
        case Erase:
            if (!SlotChosen()) return;
            // Success only marks the preview black; g_slotPreview keeps its bytes and no message
            // appears.
            if (g_snapshotRegistry.EraseSlot(nCurrentSlot))
                Paint(true);
            else
                MenuMessage(WithFileReason(Format("ERROR: Unable to erase slot %d", nCurrentSlot + 1)).c_str(),
                            g_versionString, MessageStyle::Ok);
            return;
        case SaveScreenshot: {
            char* path = nullptr;
            const bool ok = g_screenshot.Save(&path, g_screenshotAsGif != 0);
            // The result replaces the caption above the preview instead of opening a message box.
            // The path is named on failure too, and a null one shows as empty text.
            controls[CaptureInfo].text =
                ok ? WithPath("%s saved.", path)
                   : WithReason(WithPath("ERROR: Unable to create %s !", path),
                                FailureReason(g_screenshot.saveErrno, "The picture could not be written."));
            return;
        }
        case Bmp:
        case Gif:
            // Stores 1 for GIF and 0 for BMP, the form in which the constructor reads it back to
            // check the right radio.
            g_screenshotAsGif = id == Gif;
            controls.CheckRadio(Bmp, Gif, id);
            return;
        case Wav:
        case Ym:
            g_recordWav = id == Wav;
            controls.CheckRadio(Wav, Ym, id);
            return;
        case WaitYm:
            // The new state comes from flipping the stored value, as Command is not told the box's
            // state; the box is then set to match.
            g_waitYmWrite = !g_waitYmWrite;
            controls[WaitYm].checked = g_waitYmWrite != 0;
            return;
        case Sound: return SoundButton();
        case Movie: return MovieButton();
        default: return;
    }
}

void SnapshotPage::SoundButton() {
    // The flag flips first because the rest of the method works from the new state: 1 means start,
    // 0 means stop.
    g_soundRecording ^= 1;
    UpdateRecorderTexts();
    if (g_soundRecording) {
        // A recorder left from before is finished and deleted here, since the assignment below
        // would lose the only pointer this method has to it.
        if (g_soundRecorder != nullptr) {
            g_soundRecorder->Finish();
            delete g_soundRecorder;
        }
        // The null pointer selects WAV and the address of g_ym selects YM. Format, stereo and
        // waiting are read at this moment and handed to the new recorder.
        g_soundRecorder = new SoundRecorder(g_recordWav ? nullptr : &g_ym, bSoundStereo != 0, g_waitYmWrite != 0);
        controls[SnapshotId::SoundStatus].text = WithPath("Recording music file %s ...", g_soundRecorder->fileName);
    } else if (g_soundRecorder != nullptr) {
        // Read before Finish, which may change the state. It counts only when Finish fails: a
        // recorder still in state 0 is then reported as canceled, not as a write error.
        const bool waiting = g_soundRecorder->recorderState == 0;
        // Saved is said only of a file that was written whole.
        const bool ok = g_soundRecorder->Finish();
        controls[SnapshotId::SoundStatus].text =
            ok ? WithPath("Music file %s saved.", g_soundRecorder->fileName)
            : waiting
                ? "Recording canceled."
                : WithReason(WithPath("ERROR: Unable to write %s !", g_soundRecorder->fileName),
                             FailureReason(g_soundRecorder->writeFailure.error, "The recording could not be written."));
        // Deleted only after the status text is built, because that text reads the file name and
        // the error from the recorder. The null pointer then keeps a later click from using the
        // freed object.
        delete g_soundRecorder;
        g_soundRecorder = nullptr;
    }
}

// One button does both jobs: the first half starts a movie, the second stops the running one.
// Backing out of the file dialog returns before the recorder is touched.
void SnapshotPage::MovieButton() {
    if (!g_aviRecorder.recording) {
        FileRequest request;
        request.title = "Save movie";
        request.filterName = "AVI Files";
        request.pattern = "*.avi";
        request.save = true;
        request.mustExist = false;
        std::string path;
        bool replace = false;
        if (!g_menuDialogs->ChooseFile(request, path, replace)) return;
        // Asked at the first movie of the run only; the recorder keeps the choice.
        const CompressionAsk ask = [](CompressOptions& options) {
            CompressionDialog dialog(LibavEncoders(), options);
            if (!g_menuDialogs->ChooseCompression(dialog)) return false;
            dialog.Accept(options);
            return true;
        };
        if (!g_aviRecorder.Start(path.c_str(), 50, replace, ask)) {
            // Cancelled: nothing records, and the next start asks again.
            if (g_aviRecorder.lastError == AviError::UserAbort) return;
            MenuMessage(
                WithReason(WithPath("ERROR: Unable to create %s !", path.c_str()), g_aviRecorder.FailureReason())
                    .c_str(),
                g_versionString, MessageStyle::Ok);
            return;
        }
        // Kept in the page because the error text at the end of the movie is built in a later
        // call, when the local path is gone.
        moviePath_ = path;
        UpdateRecorderTexts();
        return;
    }
    // The length is worked out before Stop, so the message does not depend on what Stop does to
    // the frame counter.
    const int fps = g_aviRecorder.framesPerSecond > 0 ? g_aviRecorder.framesPerSecond : 50;
    const int seconds = g_aviRecorder.frameCounter > 0 ? g_aviRecorder.frameCounter / fps : 0;
    const bool ok = g_aviRecorder.Stop();
    // Runs after Stop so that the button and status follow the recorder's new state, and before
    // the message box so that they are already set when it opens.
    UpdateRecorderTexts();
    char text[96];
    std::snprintf(text, sizeof text, "AVI file has been saved. ( %02d:%02d )", seconds / 60, seconds % 60);
    // A movie whose writing failed is not reported saved.
    const std::string message =
        ok ? text
           : WithReason(WithPath("ERROR: Unable to write %s !", moviePath_.c_str()), g_aviRecorder.FailureReason());
    MenuMessage(message.c_str(), g_versionString, MessageStyle::Ok);
}
