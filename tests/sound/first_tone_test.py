#!/usr/bin/python3
"""A program that sets a YM2149 tone in its first instructions after the reset
and never again is heard: ostra-headless records the run as a mono WAV, read
here with Python's wave. The reset's frame is silent; from the next frame on
the recording holds the tone at its frequency (within 1%) to the end.

usage: first_tone_test.py OSTRA_HEADLESS TONE_ONCE_ROM"""
import os
import shutil
import subprocess
import sys
import tempfile
import wave

FRAMES = 100
SAMPLES_PER_FRAME = 882
# Channel A, period 228, from the 8021248 / 4 Hz sound clock.
TONE_HZ = 8021248 / 4 / (16 * 228)


def rising_crossings(samples):
    """Positions where the signal rises through zero, placed between samples."""
    return [i - 1 + (-a) / (b - a) for i, (a, b) in enumerate(zip(samples, samples[1:]), 1) if a < 0 <= b]


def check(samples, rate):
    failures = []
    if rate != 44100:
        failures.append("rate %d, not 44100" % rate)
    if len(samples) != FRAMES * SAMPLES_PER_FRAME:
        failures.append("%d samples, not %d" % (len(samples), FRAMES * SAMPLES_PER_FRAME))
    first = samples[:SAMPLES_PER_FRAME]
    if any(first):
        failures.append("the reset's frame is not silent")
    tone = samples[SAMPLES_PER_FRAME:]
    # The tone lasts: every later frame holds sound.
    quiet = [k + 1 for k in range(len(tone) // SAMPLES_PER_FRAME)
             if max(map(abs, tone[k * SAMPLES_PER_FRAME:(k + 1) * SAMPLES_PER_FRAME])) < 1000]
    if quiet:
        failures.append("%d frames after the first are silent, the first is frame %d" % (len(quiet), quiet[0]))
    crossings = rising_crossings(tone)
    if len(crossings) < 2:
        failures.append("no tone")
        return failures
    hz = (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])
    if abs(hz - TONE_HZ) > TONE_HZ * 0.01:
        failures.append("tone at %.2f Hz, not %.2f Hz" % (hz, TONE_HZ))
    else:
        print("tone at %.2f Hz (%.2f expected) over %.2f s" % (hz, TONE_HZ, len(tone) / rate))
    return failures


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, rom = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="ostra-first-tone-")
    try:
        ini = os.path.join(work, "run.ini")
        with open(ini, "w") as f:
            f.write("[Machine]\nMachine=0\nRAMSize=2\n")
        run = subprocess.run([tool, "--rom", rom, "--ini", ini, "--frames", str(FRAMES), "--wav", "mono"],
                             cwd=work, capture_output=True, text=True, timeout=100)
        if run.returncode != 0:
            print("ostra-headless failed (%d):\n%s%s" % (run.returncode, run.stdout, run.stderr))
            return 1
        path = os.path.join(work, "Sound", "song_000.wav")
        if not os.path.isfile(path):
            print("no recording: %s" % run.stdout)
            return 1
        with wave.open(path) as w:
            if w.getnchannels() != 1 or w.getsampwidth() != 2:
                print("%d channels of %d bytes, not mono 16-bit" % (w.getnchannels(), w.getsampwidth()))
                return 1
            rate = w.getframerate()
            raw = w.readframes(w.getnframes())
        samples = [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw), 2)]
        failures = check(samples, rate)
        for f in failures:
            print("FAIL: " + f)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
