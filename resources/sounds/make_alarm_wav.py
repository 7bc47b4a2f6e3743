#!/usr/bin/env python3
"""Writes Alarm.WAV, the client's default alarm arrival sound: two short alternating tones,
16-bit mono PCM at 22050 Hz, about 0.8 s. Run it again to regenerate the file:
    python3 make_alarm_wav.py [output path]
"""
import math
import struct
import sys
import wave

RATE = 22050
TONES = [(880.0, 0.18), (660.0, 0.18)] * 2  # (frequency Hz, seconds)
GAP = 0.02  # silence between tones, seconds
VOLUME = 0.45
FADE = 0.01  # fade in and out of each tone, seconds, so it does not click


def tone(frequency, seconds):
    count = int(RATE * seconds)
    fade = int(RATE * FADE)
    for i in range(count):
        envelope = min(1.0, i / fade, (count - 1 - i) / fade)
        yield VOLUME * envelope * math.sin(2.0 * math.pi * frequency * i / RATE)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "Alarm.WAV"
    samples = []
    for frequency, seconds in TONES:
        samples.extend(tone(frequency, seconds))
        samples.extend([0.0] * int(RATE * GAP))
    frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    main()
