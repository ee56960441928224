/*
 * Returns a copy of a DV frame with one field rewritten in every VAUX or AAUX source pack of each
 * DIF sequence its size holds.
 */
#include "support/dvdamage.h"

#include "dv/dvcodes.h"

QByteArray WithoutFiftyFieldsFlag(QByteArray frame)
{
    for (int s = 0; s < DifSequenceCount(frame.size()); ++s)
        for (int block = 3; block <= 5; ++block)
            for (int pack = 0; pack < dif::PacksPerVaux; ++pack) {
                const int at = dif::VauxPackOffset(s, block, pack);
                if (quint8(frame[at]) == dvpack::VauxSource)
                    frame[at + 3] = char(quint8(frame[at + 3]) & ~0x20);
            }
    return frame;
}

QByteArray WithAudioAt32k(QByteArray frame)
{
    for (int s = 0; s < DifSequenceCount(frame.size()); ++s)
        for (int m = 0; m < 9; ++m) {
            const int at = dif::AudioBlockOffset(s, m) + 3;
            if (quint8(frame[at]) == dvpack::AauxSource)
                frame[at + 4] = char((quint8(frame[at + 4]) & ~0x38) | (2 << 3));
        }
    return frame;
}
