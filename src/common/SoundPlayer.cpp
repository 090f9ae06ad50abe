/*
 * Keeps no sound state: playing ignores its path and stopping changes nothing.
 */
#include "common/SoundPlayer.h"

SoundPlayer::SoundPlayer() = default;
SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::playLooping(const QString&) {}

void SoundPlayer::stop() {}
