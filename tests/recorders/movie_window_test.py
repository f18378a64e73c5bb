"""Movies from the real program, end to end: ostra in a window on a virtual X
server with a test program whose picture stands still, driven with xdotool
through the snapshot page's movie button, the file chooser and the
compression dialog; the menu's words read from its trace file
(OSTRA_MENU_TRACE), the movies judged by ffprobe and ffmpeg.

usage: movie_window_test.py OSTRA ROM

Three runs of the program:
  1. the first movie start shows the compression dialog with the MPEG-4
     entry selected; OK records ten seconds that ffprobe reads as MPEG-4 Part
     2 400 x 300 at 50 frames a second plus PCM mono 44100 Hz, that ffmpeg
     decodes without a word, whose frame count is the recorded one and whose
     first frame is the screen; a second movie of the run asks nothing;
  2. "Full Frames" for ten seconds: at least ten times the MPEG-4 movie's
     bytes a second;
  3. the lossless entry: its frames are the full frames' exactly.
"""
import json
import os
import re
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "host"), os.path.join(HERE, "..", "ui")]
from xharness import skip  # noqa: E402
from menu_driver import at, click, click_tab, close, lit, running_rom  # noqa: E402
from menu_trace import Failure, open_chooser, trace, wait_line, wait_screen  # noqa: E402
from movie_page import DIALOG, MOVIE_BUTTON, on_snapshot_page  # noqa: E402

OSTRA, ROM = (os.path.abspath(p) for p in sys.argv[1:3])
if not os.path.exists(ROM):
    skip("image missing: " + ROM)
for tool in ("ffprobe", "ffmpeg"):
    if subprocess.run(["which", tool], capture_output=True).returncode != 0:
        skip(tool + " is not installed (make test installs it)")

MPEG4 = "MPEG-4 Visual"
SECONDS = 10


def frames_recorded(path):
    """The pictures the movie at path holds so far: its chunks walked from the
    start, into the "movi" list, up to the last whole one written."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return 0
    count, at, end = 0, 12, len(data)
    while at + 8 <= end:
        kind, length = struct.unpack("<4sI", data[at:at + 8])
        if kind == b"LIST" and data[at + 8:at + 12] == b"movi":
            at += 12  # into the list
            continue
        if at + 8 + length > end:
            break
        count += kind in (b"00dc", b"00db")
        at += 8 + length + (length & 1)
    return count


def run_for(s, seconds, movie=None):
    """Runs the machine for a while from the menu and comes back to the
    snapshot page; with a movie recording, until it holds that many seconds of
    pictures, however slowly a loaded machine runs."""
    click_tab(s, "run")
    wait_screen(s, running_rom, "the test program did not run")
    time.sleep(seconds)
    if movie is not None:
        deadline = time.monotonic() + 20 * seconds
        while frames_recorded(movie) < 50 * seconds and time.monotonic() < deadline:
            time.sleep(0.2)
    screen = s.screenshot("running.png")
    s.key("F12", hold=0.2)
    wait_screen(s, lambda img: lit(img, "snapshot"), "F12 did not come back to the snapshot page")
    return screen


def record(s, name, keys=None):
    """A movie of SECONDS seconds into name: the movie button, the file
    chooser, the compression dialog answered with keys and Return (None: no
    dialog is to come), running, the movie button again. The dialog's line,
    the screen while recording and the length the page reported."""
    path = s.path(name)
    dialogs = sum(line.startswith(DIALOG) for line in trace(s))
    open_chooser(s, lambda: click(s, *MOVIE_BUTTON))
    s.x("xdotool", "type", "--delay", "20", path)
    time.sleep(0.3)
    s.key("Return", hold=0.1)
    wait_line(s, lambda line: line == "file|" + path, "file|" + path)
    shown = None
    if keys is not None:
        shown = wait_line(s, lambda line: line.startswith(DIALOG), "the compression dialog")
        time.sleep(0.5)
        for k in keys:
            s.key(k, hold=0.1)
            time.sleep(0.3)
        s.key("Return", hold=0.1)
        wait_line(s, lambda line: line.startswith("answer|OK|"), "OK to the compression dialog")
        s.write("trace.txt", "")
    else:
        time.sleep(1.5)
        if sum(line.startswith(DIALOG) for line in trace(s)) != dialogs:
            raise Failure("a second movie of the run asked for the compression again")
    screen = run_for(s, SECONDS, path)
    click(s, *MOVIE_BUTTON)
    saved = wait_line(s, lambda line: "AVI file has been saved." in line, "the movie was saved")
    s.key("Return", hold=0.1)
    time.sleep(0.5)
    s.write("trace.txt", "")
    length = re.search(r"\( (\d\d):(\d\d) \)", saved)
    return shown, screen, int(length.group(1)) * 60 + int(length.group(2)), path


def probe(path):
    r = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                        "stream=codec_type,codec_name,codec_tag_string,width,height,r_frame_rate,sample_rate,"
                        "channels,nb_read_frames,duration", "-of", "json", path], capture_output=True, text=True)
    if r.returncode != 0:
        raise Failure("ffprobe cannot read %s: %s" % (path, r.stderr))
    streams = {st["codec_type"]: st for st in json.loads(r.stdout)["streams"]}
    if set(streams) != {"video", "audio"}:
        raise Failure("streams of %s: %s" % (path, r.stdout))
    return streams


def decode(path, stream="v", fmt="rgb24"):
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:" + stream, "-f", "rawvideo" if stream == "v"
                        else "s16le"] + (["-pix_fmt", fmt] if stream == "v" else []) + ["-"], capture_output=True)
    if r.returncode != 0 or r.stderr:
        raise Failure("ffmpeg decoding %s: %s" % (path, r.stderr.decode()))
    return r.stdout


def check_whole(path, codec, tag, seconds):
    """ffprobe's view of the movie, every frame decoded without a word, and
    the frame count the recording had; the decoded pictures."""
    st = probe(path)
    v, a = st["video"], st["audio"]
    want = {"codec_name": codec, "codec_tag_string": tag, "width": 400, "height": 300, "r_frame_rate": "50/1"}
    got = {k: v[k] for k in want}
    if got != want:
        raise Failure("video of %s: %s" % (path, got))
    if (a["codec_name"], a["sample_rate"], a["channels"]) != ("pcm_s16le", "44100", 1):
        raise Failure("audio of %s: %s" % (path, a))
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"], capture_output=True, text=True)
    if r.returncode != 0 or r.stderr:
        raise Failure("ffmpeg -f null on %s: %s" % (path, r.stderr))
    frames = int(v["nb_read_frames"])
    pictures = decode(path)
    sound = decode(path, "a")
    # The recorder's count: a picture a frame but for the first two, whose
    # sound leads; the page's length is the count in whole seconds.
    if len(pictures) != frames * 400 * 300 * 3 or len(sound) != (frames + 2) * 882 * 2:
        raise Failure("%s: %d pictures, %d bytes of pictures, %d of sound" % (path, frames, len(pictures),
                                                                          len(sound)))
    if frames // 50 != seconds or seconds < SECONDS:
        raise Failure("%s: %d frames, reported %d seconds" % (path, frames, seconds))
    if abs(float(a["duration"]) - float(v["duration"]) - 0.04) > 0.001:
        raise Failure("%s: durations %s and %s" % (path, v["duration"], a["duration"]))
    return frames, pictures


def check_screen(frame, screen, tolerance):
    """The movie's picture is the window's 800 x 600 picture at every second
    pixel: a few pixels of the border, and the mean colour of blocks of the
    pattern (a lossy encoder keeps those), within the tolerance."""
    def movie(x, y):
        i = 3 * (y * 400 + x)
        return tuple(frame[i:i + 3])

    def mean(points, get):
        values = [get(x, y) for x, y in points]
        return tuple(sum(p[k] for p in values) / len(values) for k in range(3))

    for x, y in ((5, 5), (395, 5), (5, 295), (395, 295), (200, 8)):
        if not close(movie(x, y), at(screen, 2 * x, 2 * y), tolerance):
            raise Failure("pixel %d,%d: movie %s, screen %s" % (x, y, movie(x, y), at(screen, 2 * x, 2 * y)))
    for bx, by in ((80, 60), (200, 150), (300, 220)):
        points = [(bx + dx, by + dy) for dy in range(16) for dx in range(16)]
        m = mean(points, movie)
        w = mean(points, lambda x, y: at(screen, 2 * x, 2 * y))
        if not close(m, w, tolerance):
            raise Failure("block %d,%d: movie %s, screen %s" % (bx, by, m, w))


def session(run):
    def settled(s):
        run_for(s, 1)  # the picture stands from the movie's first frame on
        return run(s)
    return on_snapshot_page(OSTRA, ROM, settled)


def mpeg4_run(s):
    shown, screen, seconds, path = record(s, "mpeg4.avi", keys=[])
    entries = shown[len(DIALOG):].split(";")
    if entries[0] != "Full Frames (Uncompressed)" or not entries[1].startswith("*" + MPEG4):
        raise Failure("the dialog's entries: %s" % entries)
    frames, pictures = check_whole(path, "mpeg4", "DIVX", seconds)
    check_screen(pictures[:360000], screen, 24)
    # The second movie of the run asks nothing and is MPEG-4 too.
    _, _, seconds2, path2 = record(s, "again.avi", keys=None)
    check_whole(path2, "mpeg4", "DIVX", seconds2)
    return os.path.getsize(path) / frames


def full_run(s):
    shown, screen, seconds, path = record(s, "full.avi", keys=["Up"])
    frames, pictures = check_whole(path, "rawvideo", "[0][0][0][0]", seconds)
    check_screen(pictures[:360000], screen, 4)
    return os.path.getsize(path) / frames, pictures[:360000]


def lossless_run(s):
    shown, screen, seconds, path = record(s, "lossless.avi", keys=["Down"])
    entries = shown[len(DIALOG):].split(";")
    lossless = entries[2]
    if "lossless" not in lossless:
        raise Failure("no lossless entry third: %s" % entries)
    codec, tag = ("zmbv", "ZMBV") if lossless.startswith("Zip") else ("ffv1", "FFV1")
    frames, pictures = check_whole(path, codec, tag, seconds)
    return pictures


mpeg4_bytes = session(mpeg4_run)
full_bytes, full_frame = session(full_run)
if full_bytes < 10 * mpeg4_bytes:
    print("FAIL: full frames take %d bytes a frame, MPEG-4 %d" % (full_bytes, mpeg4_bytes))
    sys.exit(1)
lossless = session(lossless_run)
for i in range(0, len(lossless), 360000):
    if lossless[i:i + 360000] != full_frame:
        print("FAIL: lossless frame %d is not the full frame" % (i // 360000))
        sys.exit(1)
print("ok: full frames %d bytes a frame, MPEG-4 %d (%.0f times smaller)" % (full_bytes, mpeg4_bytes,
                                                                          full_bytes / mpeg4_bytes))
