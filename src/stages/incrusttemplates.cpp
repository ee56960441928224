/*
 * Maps the WhatIncrust choice to the two inlay line templates and packs them, with both datecode
 * formats and a display shift, into a pipeline's datecode text settings. DatecodeTextSettings
 * calls IncrustTemplates, which sends only the personal templates, each with its line number,
 * through ConvertInlayTemplate. TTemplateValues copies every template value of a video when it is
 * constructed.
 */
#include "stages/incrusttemplates.h"

QString PrepareIncrustPerso(const QString &perso, int line, const TTemplateSource *shownVideo)
{
    return ConvertInlayTemplate(perso, line, shownVideo);
}

TIncrustTemplates IncrustTemplates(int whatIncrust, const QString &perso1, const QString &perso2,
                                   const TTemplateSource *shownVideo)
{
    switch (whatIncrust) {
    case 1:
        return {QString(), QStringLiteral("%T")};
    case 2:
        return {PrepareIncrustPerso(perso1, 1, shownVideo), PrepareIncrustPerso(perso2, 2, shownVideo)};
    // Every value other than 1 or 2, negative ones included, gives the datecode codes.
    default:
        return {QStringLiteral("%D1"), QStringLiteral("%D2")};
    }
}

TDatecodeTextSettings DatecodeTextSettings(const TInlayTextSettings &text, const TTemplateSource *video,
                                           TDateTime displayShift)
{
    const TIncrustTemplates templates = IncrustTemplates(text.whatIncrust, text.incrustPerso1, text.incrustPerso2, video);
    TDatecodeTextSettings settings;
    settings.template1 = templates.line1;
    settings.template2 = templates.line2;
    settings.format1 = text.formatDatecode1;
    settings.format2 = text.formatDatecode2;
    settings.displayShift = displayShift;
    return settings;
}

TTemplateValues::TTemplateValues(const TTemplateSource &video)
    : m_fullPath(video.templateFullPath()),
      m_codec(video.templateCodec()),
      m_videoText(video.templateVideoText()),
      m_aspectText(video.templateAspectText()),
      m_audioText(video.templateAudioText()),
      m_durationText(video.templateDurationText()),
      m_timecodeText(video.templateTimecodeText()),
      m_firstDatecode(video.templateFirstDatecode()),
      m_displayShift(video.templateDisplayShift())
{
}
