/*
 * Finds, decodes and rewrites the packs of a raw DV frame directly in the caller's buffer. Two
 * private locators walk the frame sequence by sequence. They go through the 12 subcode slots and
 * then the 45 VAUX slots, or through the nine audio blocks, and return a pointer to the first pack
 * with the wanted ID. The readers decode through that pointer with the BCD helpers. The writers
 * instead visit every slot of every sequence and patch the matching packs in place. No state
 * survives a call, and count alone bounds how many 12000-byte sequences are touched.
 */
#include "dvcodes.h"

#include <cstring>

namespace {

// Two subcode blocks of six sync blocks, each sync block carrying one pack.
constexpr int SubcodeSlots = dif::SubcodeBlocks * dif::SyncBlocksPerSubcode; // 12
// Three VAUX blocks of fifteen packs each.
constexpr int VauxSlots = dif::VauxBlocks * dif::PacksPerVaux;               // 45

// Frame offset of subcode slot i (0 to 11) and VAUX slot i (0 to 44) of a sequence.
constexpr int SubcodeSlot(int sequence, int i)
{
    // Slot i is block 1 + i / 6, sync block i % 6: i = 7 gives block 2, sync block 1, at 2 * 80 +
    // 6 + 8 = 174 bytes into the sequence.
    return dif::SubcodePackOffset(sequence, 1 + i / dif::SyncBlocksPerSubcode, i % dif::SyncBlocksPerSubcode);
}
constexpr int VauxSlot(int sequence, int i)
{
    // Slot i is block 3 + i / 15, pack i % 15: i = 41 gives block 5, pack 11, at 400 + 3 + 55 =
    // 458, which is the fixed date slot when sequence is 0.
    return dif::VauxPackOffset(sequence, 3 + i / dif::PacksPerVaux, i % dif::PacksPerVaux);
}

// The first subcode or VAUX pack with this ID, or nullptr.
const quint8 *LocatePack(const quint8 *frame, int count, quint8 packId)
{
    // All slots of one sequence are searched before the next, subcode before VAUX; with count 0
    // nothing is read and nullptr comes back.
    for (int seq = 0; seq < count; ++seq) {
        for (int i = 0; i < SubcodeSlots; ++i) {
            const quint8 *p = frame + SubcodeSlot(seq, i);
            if (p[0] == packId)
                return p;
        }
        for (int i = 0; i < VauxSlots; ++i) {
            const quint8 *p = frame + VauxSlot(seq, i);
            if (p[0] == packId)
                return p;
        }
    }
    return nullptr;
}

// The first audio block whose pack has this ID, or nullptr.
const quint8 *LocateAudioBlock(const quint8 *frame, int count, quint8 packId)
{
    for (int seq = 0; seq < count; ++seq) {
        for (int m = 0; m < dif::AudioBlocks; ++m) {
            const quint8 *block = frame + dif::AudioBlockOffset(seq, m);
            // The pack begins after the block's three ID bytes, so its ID is byte 3 of the block.
            if (block[3] == packId)
                return block;
        }
    }
    return nullptr;
}

// Two BCD digits: units in bits 0-3, tens in the tensBits bits above them.
quint8 Bcd(quint8 byte, int tensBits)
{
    // The mask drops flag bits that share the tens nibble: 0x59 with tensBits 2 keeps tens 1 and
    // gives 19. Digits above 9 are not rejected.
    return quint8((byte & 0x0F) + 10 * ((byte >> 4) & ((1 << tensBits) - 1)));
}

// Writes value as two BCD digits into byte, keeping every other bit. The
// tens digit is only written when it fits its field.
void PutBcd(quint8 &byte, unsigned value, int tensBits)
{
    const unsigned units = value % 10;
    const unsigned tens = value / 10;
    const unsigned tensMask = (1u << tensBits) - 1;
    unsigned b = (byte & ~0x0Fu) | units;
    // A tens digit too wide for its field, such as 45 into the 2-bit hour field (mask 3), leaves
    // the old tens bits in place and writes only the units.
    if (tens <= tensMask)
        b = (b & ~(tensMask << 4)) | (tens << 4);
    byte = quint8(b);
}

void PutDateDigits(quint8 *pack, const TDatecodeFields &dc)
{
    PutBcd(pack[2], dc.day, 2);
    // The month's tens field is a single bit, so only a tens digit of 0 or 1 is written.
    PutBcd(pack[3], dc.month, 1);
    // Year of century, whatever the sign of the year.
    PutBcd(pack[4], unsigned(((dc.year % 100) + 100) % 100), 4);
}

void PutTimeDigits(quint8 *pack, const TDatecodeFields &dc)
{
    // Seconds and minutes keep three tens bits and hours two, the same widths DecodeTime reads.
    PutBcd(pack[2], dc.second, 3);
    PutBcd(pack[3], dc.minute, 3);
    PutBcd(pack[4], dc.hour, 2);
}

void DecodeDate(const quint8 *date, TDatecodeFields &dc)
{
    dc.day = Bcd(date[2], 2);
    dc.month = Bcd(date[3], 1);
    // The year's tens digit takes the whole high nibble; a nibble above 9 gives year 0 instead of
    // a wrong year.
    const int tens = date[4] >> 4, units = date[4] & 0x0F;
    // Digits 07 give 2007 and digits 97 give 1997.
    dc.year = tens <= 9 && units <= 9 ? dvyear::FromDigits(10 * tens + units) : 0;
}

void DecodeTime(const quint8 *time, TDatecodeFields &dc)
{
    dc.second = Bcd(time[2], 3);
    dc.minute = Bcd(time[3], 3);
    dc.hour = Bcd(time[4], 2);
}

quint8 ConsumerDisplayMode(bool wide16x9, int apt)
{
    if (!wide16x9)
        return 0;
    // Mode 7 is used only when the header's APT bits are 0; ReadWideScreen reads both 2 and that 7
    // back as wide.
    return apt == 0 ? 7 : 2;
}

} // namespace

bool FindPack(const quint8 *frame, int count, quint8 packId, quint8 pack[5])
{
    const quint8 *p = LocatePack(frame, count, packId);
    if (!p)
        return false;
    std::memcpy(pack, p, dif::PackSize);
    return true;
}

bool FindAudioBlock(const quint8 *frame, int count, quint8 packId, quint8 block[80])
{
    const quint8 *p = LocateAudioBlock(frame, count, packId);
    if (!p)
        return false;
    std::memcpy(block, p, dif::BlockSize);
    return true;
}

bool ReadTimecode(const quint8 *frame, int count, TTimecodeFields &tc)
{
    const quint8 *p = LocatePack(frame, count, dvpack::Timecode);
    if (!p)
        return false;
    tc.frames = Bcd(p[1], 2);
    tc.seconds = Bcd(p[2], 3);
    tc.minutes = Bcd(p[3], 3);
    tc.hours = Bcd(p[4], 2);
    return true;
}

bool ReadDatecode(const quint8 *frame, int count, TDatecodeFields &dc)
{
    const quint8 *time = LocatePack(frame, count, dvpack::RecTime);
    // The date is only searched for once a time pack was found; a miss on either one sends both
    // reads to the fixed slots.
    const quint8 *date = time ? LocatePack(frame, count, dvpack::RecDate) : nullptr;
    if (!time || !date) {
        // The fixed slots lie in the first sequence: without it there is nothing to read.
        if (count < 1)
            return false;
        const quint8 *fixedDate = frame + dif::FixedDatePackOffset;
        const quint8 *fixedTime = frame + dif::FixedTimePackOffset;
        // Each fixed slot must carry its own ID or ID 0; any other ID fails the read, and a slot
        // with ID 0 is decoded as if it were the pack.
        if ((fixedDate[0] != dvpack::RecDate && fixedDate[0] != 0x00)
            || (fixedTime[0] != dvpack::RecTime && fixedTime[0] != 0x00))
            return false;
        date = fixedDate;
        time = fixedTime;
    }
    DecodeTime(time, dc);
    DecodeDate(date, dc);
    return true;
}

void WriteDatecode(quint8 *frame, int count, const TDatecodeFields &dc)
{
    for (int seq = 0; seq < count; ++seq) {
        // Restarts at date in each sequence, so empty slots fill as date, then time: Empty, Empty,
        // 0x63, Empty becomes date, time, time, date.
        bool dateNext = true;
        for (int i = 0; i < SubcodeSlots; ++i) {
            quint8 *p = frame + SubcodeSlot(seq, i);
            switch (p[0]) {
            case dvpack::RecDate:
                PutDateDigits(p, dc);
                dateNext = false;
                break;
            case dvpack::RecTime:
                PutTimeDigits(p, dc);
                dateNext = true;
                break;
            case dvpack::Empty:
                if (dateNext) {
                    PutDateDigits(p, dc);
                    p[0] = dvpack::RecDate;
                } else {
                    PutTimeDigits(p, dc);
                    p[0] = dvpack::RecTime;
                }
                dateNext = !dateNext;
                break;
            default:
                break;
            }
        }
        // In the VAUX slots only existing date and time packs change; empty VAUX slots stay empty.
        for (int i = 0; i < VauxSlots; ++i) {
            quint8 *p = frame + VauxSlot(seq, i);
            if (p[0] == dvpack::RecDate)
                PutDateDigits(p, dc);
            else if (p[0] == dvpack::RecTime)
                PutTimeDigits(p, dc);
        }
    }
}

bool ReadSystem(const quint8 *frame, bool &is525_60)
{
    switch (frame[3]) {
    case 0x3F:
        is525_60 = true;
        return true;
    case 0xBF:
        is525_60 = false;
        return true;
    default:
        return false;
    }
}

bool ReadAudioFormat(const quint8 *frame, int count, qint32 &rate, qint32 &bits, qint32 &channels)
{
    const quint8 *block = LocateAudioBlock(frame, count, dvpack::AauxSource);
    if (!block)
        return false;
    // Pack bytes 2 and 4, which come after the three block ID bytes and the pack's own ID byte.
    const quint8 pc2 = block[5];
    const quint8 pc4 = block[7];
    // Bits 3 to 5 of pc4 select the rate, and bits 0 to 2 select the sample size.
    switch ((pc4 >> 3) & 0x07) {
    case 0: rate = 48000; break;
    case 1: rate = 44100; break;
    case 2: rate = 32000; break;
    default: rate = 0; break;
    }
    switch (pc4 & 0x07) {
    case 0: bits = 16; break;
    case 1: bits = 12; break;
    default: bits = 0; break;
    }
    // Any bit set in the low nibble of pc2 makes the count unknown. Otherwise bit 5 turns the base
    // of 2 into 1, and bit 4 doubles it: 0x00 gives 2, 0x20 gives 1, 0x10 gives 4, 0x30 gives 2.
    if ((pc2 & 0x0F) != 0)
        channels = 0;
    else
        channels = ((pc2 & 0x20) ? 1 : 2) * ((pc2 & 0x10) ? 2 : 1);
    return true;
}

bool ReadWideScreen(const quint8 *frame, int count, bool &wide16x9)
{
    const quint8 *p = LocatePack(frame, count, dvpack::VauxSourceControl);
    if (!p)
        return false;
    const int disp = p[2] & 0x07;
    // APT always comes from header byte 4 of sequence 0, whichever sequence the pack was found in.
    const int apt = frame[4] & 0x07;
    wide16x9 = disp == 2 || (disp == 7 && apt == 0);
    return true;
}

void WriteWideScreen(quint8 *frame, int count, bool wide16x9)
{
    for (int seq = 0; seq < count; ++seq) {
        // Each sequence's own header supplies its APT, so the mode written can differ from one
        // sequence to the next.
        const int apt = frame[dif::SequenceOffset(seq) + 4] & 0x07;
        const quint8 disp = ConsumerDisplayMode(wide16x9, apt);
        auto update = [&](quint8 *p) {
            // Only the low three bits of pack byte 2 are replaced; the other bits keep their
            // values.
            if (p[0] == dvpack::VauxSourceControl)
                p[2] = quint8((p[2] & ~0x07) | disp);
        };
        // A 0x61 pack is also looked for in the subcode slots, not only in VAUX.
        for (int i = 0; i < SubcodeSlots; ++i)
            update(frame + SubcodeSlot(seq, i));
        for (int i = 0; i < VauxSlots; ++i)
            update(frame + VauxSlot(seq, i));
    }
}

int DifSequenceCount(qint64 sampleLength)
{
    // Only the two exact frame sizes count; 120001 bytes gives 0.
    if (sampleLength == dif::FrameSize525)
        return dif::Sequences525;
    if (sampleLength == dif::FrameSize625)
        return dif::Sequences625;
    return 0;
}

bool IsDifFrameHead(const quint8 *head)
{
    // Section type (ID0 bits 5-7), sequence number (ID1 bits 4-7) and block
    // number (ID2) of blocks 0 to 5.
    static constexpr quint8 sections[6] = {0, 1, 1, 2, 2, 2};
    // Block 0 is the header, blocks 1 and 2 are subcode, blocks 3 to 5 are VAUX, and every
    // sequence number must be 0.
    static constexpr quint8 numbers[6] = {0, 0, 1, 0, 1, 2};
    for (int b = 0; b < 6; ++b) {
        const quint8 *id = head + b * dif::BlockSize;
        // Only the high bits of ID0 and ID1 are compared, so their low bits may hold anything;
        // head must span the full 480 bytes.
        if ((id[0] >> 5) != sections[b] || (id[1] >> 4) != 0 || id[2] != numbers[b])
            return false;
    }
    return true;
}
