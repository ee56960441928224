#pragma once

// Damage written into single packs of a DV frame, as tape dropouts leave it.

#include <QByteArray>

// Clears the 50/60 flag (PC3 bit 5) of every VAUX source pack of a frame.
QByteArray WithoutFiftyFieldsFlag(QByteArray frame);

// Gives every AAUX source pack of a frame the sampling frequency 32 kHz.
QByteArray WithAudioAt32k(QByteArray frame);
