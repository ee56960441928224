// The settings the commands read: what each command lists, and a value set
// through the catalogue reaching the module that follows it.

#include "commands/commandsettings.h"
#include "commands/udmaction.h"
#include "pipelines/builders/convertirdvunit.h"
#include "stages/dv_superposer.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandSettings, EveryCommandSettingIsAppliedWithItsDefault)
{
    TCdm cdm;
    TdmAction actions(cdm);
    int commandsWithSettings = 0;
    // Every setting a command reads must be a command setting and must accept the catalogue's
    // default, and at least one command must read any.
    for (tAbstractCmd *cmd : actions.commands()) {
        const auto read = SettingsReadBy(cmd->name);
        commandsWithSettings += read.empty() ? 0 : 1;
        for (const settings::TSetting *setting : read) {
            EXPECT_TRUE(IsCommandSetting(*setting));
            EXPECT_TRUE(ApplyCommandSetting(actions, *setting, settings::DefaultValue(*setting)))
                << qPrintable(cmd->name) << " " << qPrintable(setting->key.toString());
        }
    }
    EXPECT_GT(commandsWithSettings, 0);
    // A setting of the window reaches no command.
    EXPECT_FALSE(ApplyCommandSetting(actions, settings::Get(u"Volume"), qint32(3)));
    EXPECT_TRUE(SettingsReadBy(QStringLiteral("NoSuchCommand")).empty());
    // The inlay reads every setting of its text's look.
    QStringList inlay;
    for (const settings::TSetting *setting : SettingsReadBy(QStringLiteral("Incruster")))
        inlay << setting->key.toString();
    for (const char *key : {"IncrustX", "IncrustY", "Align", "IncrustFont", "BorderSize", "WhatIncrust", "IncrustPerso1"})
        EXPECT_TRUE(inlay.contains(QString::fromLatin1(key))) << key;
}

TEST(CommandSettings, TextsReachTheirModules)
{
    TCdm cdm;
    TdmAction actions(cdm);
    // Parses the text against the setting's catalogue entry and applies the result, failing if
    // either step refuses.
    const auto set = [&actions](const char *key, const char *text) {
        QString error;
        const settings::TSetting &setting = settings::Get(QString::fromLatin1(key));
        const auto value = ParseCommandSetting(setting, QString::fromLatin1(text), &error);
        return value && ApplyCommandSetting(actions, setting, *value);
    };
    ASSERT_TRUE(set("IncrustX", "500"));
    EXPECT_EQ(actions.conversionSettings.incrustX, 500);
    ASSERT_TRUE(set("Intervalle", "30"));
    EXPECT_EQ(actions.intervalle, 30);
    ASSERT_TRUE(set("FrequenceDV", "0"));
    // The value 0 for FrequenceDV makes the recompression use 32000 Hz.
    EXPECT_EQ(actions.recompressSettings.audioRate(), 32000);
    ASSERT_TRUE(set("timedifference", "-1:30:00"));
    // "-1:30:00" is stored as a fraction of a day: minus one and a half hours is -1.5 / 24.
    EXPECT_DOUBLE_EQ(actions.conversionSettings.confirmedTimeDifference, -1.5 / 24);
    ASSERT_TRUE(set("IncrustFont", "Liberation Mono,20,red"));
    EXPECT_EQ(actions.conversionSettings.incrustFont.name, QStringLiteral("Liberation Mono"));
    EXPECT_EQ(actions.conversionSettings.incrustFont.color, QColor(Qt::red));
    ASSERT_TRUE(set("FormatDatecode1", "yyyy"));
    EXPECT_EQ(actions.inlayText.formatDatecode1, QStringLiteral("yyyy"));
    ASSERT_TRUE(set("DecalageDisplay", "0.5"));
    EXPECT_EQ(actions.decalageDisplay, 0.5);
    ASSERT_TRUE(set("BorderSize", "4"));
    EXPECT_EQ(actions.conversionSettings.borderSize, 4);
    ASSERT_TRUE(set("TemplateRenommer", "Tape%D%E"));
    EXPECT_EQ(actions.renameSettings.templateRenommer, QStringLiteral("Tape%D%E"));
    // Five d's are still accepted for the first datecode format.
    ASSERT_TRUE(set("FormatDatecode1", "ddddd"));

    // 75 minutes is not a valid time and an interval of 0 is refused; both return false.
    EXPECT_FALSE(set("timedifference", "1:75:00"));
    EXPECT_FALSE(set("Intervalle", "0"));
}

TEST(CommandSettings, ModulesStartFromTheCatalogue)
{
    TCdm cdm;
    TdmAction actions(cdm);
    // A fresh action object and a fresh superposer stage each start from the catalogue defaults,
    // the stage's font being the default font passed through IncrustFontOf.
    EXPECT_EQ(actions.conversionSettings.incrustX, settings::DefaultInteger(u"IncrustX"));
    EXPECT_EQ(actions.intervalle, settings::DefaultInteger(u"Intervalle"));
    EXPECT_EQ(actions.dureeIncrustation, settings::DefaultInteger(u"DureeIncrustation"));
    EXPECT_EQ(actions.recompressSettings.frequency, settings::DefaultInteger(u"FrequenceDV"));
    EXPECT_EQ(actions.conversionSettings.borderSize, settings::DefaultInteger(u"BorderSize"));
    Tdv_Superposer stage;
    EXPECT_EQ(stage.x(), settings::DefaultInteger(u"IncrustX"));
    EXPECT_EQ(stage.align(), settings::DefaultInteger(u"Align"));
    EXPECT_EQ(stage.borderSize(), settings::DefaultInteger(u"BorderSize"));
    EXPECT_EQ(stage.incrustFont(), IncrustFontOf(settings::DefaultFont(u"IncrustFont")));
    EXPECT_EQ(actions.renameSettings.formatRenommer, settings::DefaultString(u"FormatRenommer"));
}

} // namespace
