#pragma once

// Sound of the live streams: each simulated camera sends a tone of its own pitch, played through
// the system's default audio output while the stream's sound is open. Without an audio output
// the sound is still open and closed as the library would, only nothing is heard.

// Ends the sound of a stream (its preview ended); any thread.
void kvCloseStreamSound(int port);
// Whether the stream's sound is open now.
bool kvStreamSoundOpen(int port);
// Loudness of the tones, 0 to 1 (quiet by default).
void kvSetStreamToneVolume(double volume);
