#pragma once

#include <QString>

// One looping sound channel for the whole program.
class SoundPlayer
{
public:
    SoundPlayer();
    ~SoundPlayer();
    // Plays the WAV file over and over until stop() or the next playLooping().
    // A file that cannot be played plays nothing.
    void playLooping(const QString& path);
    void stop();
};
