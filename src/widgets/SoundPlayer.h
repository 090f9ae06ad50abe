#pragma once

#include <QString>

#include <memory>

class QAudioSink;
class QIODevice;

// One looping sound channel for the whole program.
class SoundPlayer
{
public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Plays the WAV file over and over until stop() or the next playLooping(),
    // which ends the sound before it. A file that cannot be played, or a
    // machine without an audio output, plays nothing. Returns at once.
    void playLooping(const QString& path);
    void stop();
    bool isPlaying() const { return m_sink != nullptr; }
    // How much the audio output has played of the current sound, loops included.
    qint64 playedMicroseconds() const;

private:
    std::unique_ptr<QIODevice> m_source;
    std::unique_ptr<QAudioSink> m_sink;
};
