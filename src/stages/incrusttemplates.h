#pragma once

// The two inlay line templates (codes %D1, %D2 and %T left in them) for the
// setting WhatIncrust: 0 the datecode, 1 the timecode, 2 the personal
// templates IncrustPerso1 and IncrustPerso2; and the text settings of a
// pipeline's datecode lines made from those settings for one video.

#include "dv/templates.h"
#include "framework/settingscatalogue.h"
#include "stages/datecodetextsettings.h"

#include <QString>

struct TIncrustTemplates
{
    QString line1;
    QString line2;
};

inline const QString DefaultIncrustPerso1 = settings::DefaultString(u"IncrustPerso1");
inline const QString DefaultIncrustPerso2 = settings::DefaultString(u"IncrustPerso2");

// The personal template of line 1 or 2 prepared with the video shown
// (nullptr: none, the template stays as it is).
QString PrepareIncrustPerso(const QString &perso, int line, const TTemplateSource *shownVideo);

// Both line templates for whatIncrust (other values: as 0).
TIncrustTemplates IncrustTemplates(int whatIncrust, const QString &perso1, const QString &perso2,
                                   const TTemplateSource *shownVideo);

// The values of a video's template codes, copied from its record: they stay
// when the record goes.
class TTemplateValues final : public TTemplateSource
{
public:
    explicit TTemplateValues(const TTemplateSource &video);
    QString templateFullPath() const override { return m_fullPath; }
    QString templateCodec() const override { return m_codec; }
    QString templateVideoText() const override { return m_videoText; }
    QString templateAspectText() const override { return m_aspectText; }
    QString templateAudioText() const override { return m_audioText; }
    QString templateDurationText() const override { return m_durationText; }
    TDateTime templateFirstDatecode() const override { return m_firstDatecode; }
    TDateTime templateDisplayShift() const override { return m_displayShift; }
    QString templateTimecodeText() const override { return m_timecodeText; }

private:
    QString m_fullPath, m_codec, m_videoText, m_aspectText, m_audioText, m_durationText, m_timecodeText;
    TDateTime m_firstDatecode = 0, m_displayShift = 0;
};

// What the inlay and subtitle lines show (WhatIncrust 0: the datecode, 1:
// the timecode, 2: the two custom templates) and the datecode formats of
// their codes %D1 and %D2.
struct TInlayTextSettings
{
    int whatIncrust = settings::DefaultInteger(u"WhatIncrust");
    QString incrustPerso1 = settings::DefaultString(u"IncrustPerso1");
    QString incrustPerso2 = settings::DefaultString(u"IncrustPerso2");
    QString formatDatecode1 = settings::DefaultString(u"FormatDatecode1");
    QString formatDatecode2 = settings::DefaultString(u"FormatDatecode2");

    bool operator==(const TInlayTextSettings &) const = default;
};

// The text settings of the lines drawn over (or written for) video: its
// line templates prepared from text, the formats, and the display shift
// (days). video may be null (the personal templates stay as they are).
TDatecodeTextSettings DatecodeTextSettings(const TInlayTextSettings &text, const TTemplateSource *video,
                                           TDateTime displayShift);
