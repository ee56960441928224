/*
 * Guards the settings with a mutex and counts writes in an atomic generation, so readers skip the
 * lock when nothing changed.
 */
#include "stages/datecodetextsettings.h"

TDatecodeTextSettings TDatecodeTextSettingsStore::snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_settings;
}

bool TDatecodeTextSettingsStore::refresh(TDatecodeTextSettings &copy, quint64 &seenGeneration) const
{
    // Fast path: an acquire load equal to the reader's generation means no write since its last
    // copy.
    if (m_generation.load(std::memory_order_acquire) == seenGeneration)
        return false;
    std::lock_guard guard(m_lock);
    copy = m_settings;
    // Read under the lock, this generation matches the copied settings, because update increments
    // it while holding the same lock.
    seenGeneration = m_generation.load(std::memory_order_relaxed);
    return true;
}

void TDatecodeTextSettingsStore::set(const TDatecodeTextSettings &settings)
{
    update([&](TDatecodeTextSettings &s) { s = settings; });
}

void TDatecodeTextSettingsStore::setTemplates(const QString &line1, const QString &line2)
{
    update([&](TDatecodeTextSettings &s) {
        s.template1 = line1;
        s.template2 = line2;
    });
}

void TDatecodeTextSettingsStore::setTemplate(int line, const QString &text)
{
    // Any other line number is ignored, and the generation stays unchanged.
    if (line != 1 && line != 2)
        return;
    update([&](TDatecodeTextSettings &s) { (line == 1 ? s.template1 : s.template2) = text; });
}

void TDatecodeTextSettingsStore::setFormat1(const QString &format)
{
    update([&](TDatecodeTextSettings &s) { s.format1 = format; });
}

void TDatecodeTextSettingsStore::setFormat2(const QString &format)
{
    update([&](TDatecodeTextSettings &s) { s.format2 = format; });
}

void TDatecodeTextSettingsStore::setDisplayShift(TDateTime days)
{
    update([&](TDatecodeTextSettings &s) { s.displayShift = days; });
}
