/*
 * Maps each command name to the setting keys it reads, and uses that map to list, parse and apply
 * command settings. The table is built once, and on that first use every key in it is looked up in
 * the settings catalogue. SettingsReadBy walks the catalogue for the rows of one command,
 * ParseCommandSetting turns text into a value, and ApplyCommandSetting stores a parsed value into
 * a TdmAction. Command names and keys are compared without regard to case.
 */
#include "commands/commandsettings.h"

#include "commands/commandparams.h"
#include "commands/udmaction.h"
#include "pipelines/builders/convertirdvunit.h"

#include <QFileInfo>

namespace {

// One row of the table: a command and the keys it reads.
struct TCommandSettings
{
    QStringView command;
    std::vector<QStringView> keys;
};

// The settings each kind of command reads.
const std::vector<QStringView> kLineTexts = {u"FormatDatecode1", u"FormatDatecode2",      u"WhatIncrust",
                                             u"IncrustPerso1",   u"IncrustPerso2",        u"DecalageDisplay",
                                             u"FormatAfficherDatecode"};
// The output settings shared by the commands that write a file.
const std::vector<QStringView> kOutputs = {u"SameFolder", u"DossierSave"};

// Concatenates the lists in the order given and keeps any duplicates. For example, ConvertirNTSC
// reads SameFolder, DossierSave and timedifference.
std::vector<QStringView> Join(std::initializer_list<std::vector<QStringView>> parts)
{
    std::vector<QStringView> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<TCommandSettings> &Table()
{
    // A function-local static, so the table is built once, on the first call, and that build is
    // thread-safe under C++11. The u"" literals have static storage, so the views stay valid.
    static const std::vector<TCommandSettings> table = {
        {u"CreerSrt", Join({kLineTexts, {u"WhenIncrust", u"DureeIncrustation"}})},
        {u"Incruster", Join({kLineTexts, {u"IncrustX", u"IncrustY", u"Align", u"IncrustFont", u"BorderSize"}, kOutputs})},
        {u"ConvertirNTSC", Join({kOutputs, {u"timedifference"}})},
        {u"ConvertirPal", Join({kOutputs, {u"timedifference"}})},
        {u"RecompresserDV2", Join({kOutputs, {u"StandardDV", u"FrequenceDV", u"RatioDV"}})},
        {u"ConvertirDV1", kOutputs},
        {u"ConvertirDV2", kOutputs},
        {u"CorrigerType2", kOutputs},
        {u"Convertir16x9", kOutputs},
        {u"Convertir4x3", kOutputs},
        {u"DecalerHoraire", kOutputs},
        {u"IntroduireDatecode", kOutputs},
        {u"ExtraireAudio", kOutputs},
        {u"CutScenes", kOutputs},
        {u"CreerScnByIntervalle", {u"Intervalle"}},
        {u"AjouterDatecode", {u"FormatAjouterDatecode", u"DatecodeAvant"}},
        {u"AjouterTimecode", {u"TimecodeAvant"}},
        {u"Renommer", {u"TemplateRenommer", u"FormatRenommer"}},
        {u"OpenFichierF3", {u"FichierF3"}},
        {u"OpenFichierF4", {u"FichierF4"}},
        {u"Snapvue", {u"FichierSnapvue"}},
    };
    // A key that is not in the catalogue is a slip of the pen: stop at once.
    static const bool checked = [] {
        // Runs once, right after the table is built, and calls settings::Get for every key of
        // every row.
        for (const TCommandSettings &entry : table)
            for (QStringView key : entry.keys)
                settings::Get(key);
        return true;
    }();
    // Only the side effect of building checked matters; this silences the unused-variable warning.
    Q_UNUSED(checked);
    return table;
}

bool Reads(const TCommandSettings &entry, const settings::TSetting &setting)
{
    for (QStringView key : entry.keys)
        if (key.compare(setting.key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Is(const settings::TSetting &setting, QStringView key)
{
    return setting.key.compare(key, Qt::CaseInsensitive) == 0;
}

} // namespace

// An unknown command gives an empty vector. The pointers come in catalogue order and point into
// settings::Catalogue().
std::vector<const settings::TSetting *> SettingsReadBy(const QString &command)
{
    std::vector<const settings::TSetting *> read;
    for (const TCommandSettings &entry : Table()) {
        if (entry.command.compare(command, Qt::CaseInsensitive) != 0)
            continue;
        for (const settings::TSetting &setting : settings::Catalogue())
            if (Reads(entry, setting))
                read.push_back(&setting);
    }
    return read;
}

// A timedifference text is first rewritten into days by TimeDifferenceParameter, and those days
// are then parsed as the setting's own type. The error text is written only when error is
// non-null.
std::optional<settings::TValue> ParseCommandSetting(const settings::TSetting &setting, const QString &text,
                                                    QString *error)
{
    if (Is(setting, u"timedifference")) {
        const std::optional<QString> days = TimeDifferenceParameter(text);
        if (!days) {
            if (error)
                *error = QStringLiteral("%1 takes days or [+|-][D.]HH:MM:SS").arg(setting.key.toString());
            return std::nullopt;
        }
        return settings::ParseValue(setting, *days, error);
    }
    return settings::ParseValue(setting, text, error);
}

// True when at least one command in the table reads the setting.
bool IsCommandSetting(const settings::TSetting &setting)
{
    for (const TCommandSettings &entry : Table())
        if (Reads(entry, setting))
            return true;
    return false;
}

bool ApplyCommandSetting(TdmAction &actions, const settings::TSetting &setting, const settings::TValue &value)
{
    // A setting that no command reads is refused before the value is touched.
    if (!IsCommandSetting(setting))
        return false;
    // std::get throws std::bad_variant_access when value holds another type, so the value must
    // match the key's type, as ParseCommandSetting produces it.
    const auto integer = [&value] { return std::get<qint32>(value); };
    const auto text = [&value] { return std::get<QString>(value); };
    const auto flag = [&value] { return std::get<bool>(value); };
    TConversionSettings &conversion = actions.conversionSettings;
    TRenameSettings &rename = actions.renameSettings;
    TRecompressSettings &recompress = actions.recompressSettings;
    // Keys are tried in turn. DureeIncrustation is raised to at least 0, and IncrustX and IncrustY
    // are clamped to 0..1000 (1500 becomes 1000). A BorderSize outside 0..MaxBorderSize leaves the
    // old width in place. A non-empty DossierSave is made absolute against the current directory,
    // so "out" becomes that directory plus "/out"; an empty one stays empty.
    if (Is(setting, u"FormatAfficherDatecode"))
        actions.formatAfficherDatecode = text();
    else if (Is(setting, u"FormatDatecode1"))
        actions.inlayText.formatDatecode1 = text();
    else if (Is(setting, u"FormatDatecode2"))
        actions.inlayText.formatDatecode2 = text();
    else if (Is(setting, u"DecalageDisplay"))
        actions.decalageDisplay = std::get<double>(value);
    else if (Is(setting, u"WhatIncrust"))
        actions.inlayText.whatIncrust = integer();
    else if (Is(setting, u"IncrustPerso1"))
        actions.inlayText.incrustPerso1 = text();
    else if (Is(setting, u"IncrustPerso2"))
        actions.inlayText.incrustPerso2 = text();
    else if (Is(setting, u"WhenIncrust"))
        actions.whenIncrust = integer();
    else if (Is(setting, u"DureeIncrustation"))
        actions.dureeIncrustation = qMax(0, integer());
    else if (Is(setting, u"IncrustX"))
        conversion.incrustX = qBound(0, integer(), 1000);
    else if (Is(setting, u"IncrustY"))
        conversion.incrustY = qBound(0, integer(), 1000);
    else if (Is(setting, u"Align"))
        conversion.align = integer();
    else if (Is(setting, u"IncrustFont"))
        conversion.incrustFont = IncrustFontOf(std::get<TFontValue>(value));
    else if (Is(setting, u"BorderSize")) {
        // As the inlay stage: a width outside 0 to 5 is ignored.
        if (integer() >= 0 && integer() <= Tdv_Superposer::MaxBorderSize)
            conversion.borderSize = integer();
    }
    else if (Is(setting, u"SameFolder"))
        conversion.sameFolder = flag();
    else if (Is(setting, u"DossierSave"))
        conversion.dossierSave = text().isEmpty() ? QString() : QFileInfo(text()).absoluteFilePath();
    else if (Is(setting, u"timedifference"))
        conversion.confirmedTimeDifference = std::get<double>(value);
    else if (Is(setting, u"StandardDV"))
        recompress.standard = integer();
    else if (Is(setting, u"FrequenceDV"))
        recompress.frequency = integer();
    else if (Is(setting, u"RatioDV"))
        recompress.ratio = integer();
    else if (Is(setting, u"Intervalle"))
        actions.intervalle = integer();
    else if (Is(setting, u"FormatAjouterDatecode"))
        rename.formatAjouterDatecode = text();
    else if (Is(setting, u"DatecodeAvant"))
        rename.datecodeAvant = flag();
    else if (Is(setting, u"TimecodeAvant"))
        rename.timecodeAvant = flag();
    else if (Is(setting, u"TemplateRenommer"))
        rename.templateRenommer = text();
    else if (Is(setting, u"FormatRenommer"))
        rename.formatRenommer = text();
    else if (Is(setting, u"FichierF3"))
        actions.fichierF3 = text();
    else if (Is(setting, u"FichierF4"))
        actions.fichierF4 = text();
    else if (Is(setting, u"FichierSnapvue"))
        actions.fichierSnapvue = text();
    else
        return false;
    // A key that is in the table but has no branch above reaches the final else and returns false.
    return true;
}
