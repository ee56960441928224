/*
 * Checks the settings catalogue against its own rules and its lookup, parse and range-check
 * functions. Every entry has a key unique without regard to case, a default held in the variant
 * alternative of its type and accepted by CheckValue, and a non-empty action when stored. Further
 * tests pin first-start defaults, the documents-or-home fallback for DossierSave, the round trip
 * of ParseValue and ValueText over a table of texts, and CheckValue's refusals with their reasons.
 */
#include "framework/settingscatalogue.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <limits>

namespace {

using settings::TType;

// The index of the variant alternative each type holds.
size_t AlternativeOf(TType type)
{
    // Check and Boolean both map to alternative 0, so either type passes only when its default
    // sits in the variant's first slot.
    switch (type) {
    case TType::Check:
    case TType::Boolean: return 0;
    case TType::Integer: return 1;
    case TType::Double: return 2;
    case TType::WideString: return 3;
    case TType::WStrings: return 4;
    case TType::Font: return 5;
    case TType::Rect: return 6;
    }
    // 99 matches no alternative, so a type added without a case here makes the index comparison
    // fail.
    return 99;
}

TEST(SettingsCatalogue, KeysAreUniqueAndDefaultsHaveTheirType)
{
    QSet<QString> keys;
    for (const settings::TSetting &s : settings::Catalogue()) {
        // Keys are lowered before the duplicate check, so "Volume" and "volume" would clash, as
        // lookups ignore case.
        const QString key = s.key.toString().toLower();
        EXPECT_FALSE(keys.contains(key)) << qPrintable(key);
        keys.insert(key);
        EXPECT_EQ(s.defaultValue.index(), AlternativeOf(s.type)) << qPrintable(key);
        if (s.type == TType::Integer) {
            const qint32 n = std::get<qint32>(s.defaultValue);
            // A parameter's "no value yet" may sit outside what --set takes.
            if (s.stored && s.appliedAtLoad) {
                // The bounds are inclusive on both ends.
                EXPECT_TRUE(n >= s.minimum && n <= s.maximum) << qPrintable(key);
            }
        }
        // Every stored value is the value of one of the window's actions.
        if (s.stored) {
            EXPECT_FALSE(s.action.isEmpty()) << qPrintable(key);
        }
    }
}

TEST(SettingsCatalogue, DefaultsAtFirstStart)
{
    EXPECT_TRUE(settings::DefaultBool(u"mirror"));
    EXPECT_EQ(settings::DefaultInteger(u"Volume"), 5000);
    EXPECT_EQ(settings::DefaultInteger(u"IncrustX"), 920);
    EXPECT_EQ(settings::DefaultInteger(u"incrusty"), 920); // keys ignore case
    EXPECT_EQ(settings::DefaultInteger(u"BorderSize"), 2);
    EXPECT_EQ(settings::DefaultInteger(u"Intervalle"), 20);
    EXPECT_EQ(settings::DefaultInteger(u"FrequenceDV"), 2);
    EXPECT_EQ(settings::DefaultInteger(u"StandardDV"), 0);
    EXPECT_EQ(settings::DefaultInteger(u"Vue"), 0);
    EXPECT_EQ(settings::DefaultString(u"FormatAfficherDatecode"), QStringLiteral(" ddddd tt"));
    const TFontValue font = settings::DefaultFont(u"IncrustFont");
    EXPECT_EQ(font.name, QStringLiteral("Arial"));
    EXPECT_EQ(font.size, 16);
    EXPECT_EQ(font.color, 0xFFFFFF);
    EXPECT_FALSE(font.bold || font.italic || font.underline || font.strikeOut);
    // RatioDV is a catalogue entry whose value is not applied when settings are loaded.
    EXPECT_FALSE(settings::Get(u"RatioDV").appliedAtLoad);
    // Find is the lookup that can miss: an unknown key yields nullptr.
    EXPECT_EQ(settings::Find(u"NoSuchSetting"), nullptr);
}

TEST(SettingsCatalogue, FolderDefaultsFallBackToHome)
{
    // Test mode points the standard locations at test folders, so the user's real Documents folder
    // is not consulted.
    QStandardPaths::setTestModeEnabled(true);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const bool existed = QDir(documents).exists();
    const QString dossier = settings::DefaultString(u"DossierSave");
    // The documents folder may not exist in test mode, so the expected value follows its
    // existence: the folder if present, else the home path.
    EXPECT_EQ(dossier, existed ? documents : QDir::homePath());
    // Turned off again so later tests see the normal locations.
    QStandardPaths::setTestModeEnabled(false);
}

struct TParseCase
{
    const char *key;
    const char *text;
    const char *parsed; // the value's text, or nullptr for a refusal
};

class SettingsParseTest : public testing::TestWithParam<TParseCase> {};

TEST_P(SettingsParseTest, ParsesOrRefusesWithReason)
{
    const TParseCase &c = GetParam();
    const settings::TSetting &setting = settings::Get(QString::fromLatin1(c.key));
    QString error;
    const std::optional<settings::TValue> value = settings::ParseValue(setting, QString::fromUtf8(c.text), &error);
    // A refusal must give no value and an error that starts with the setting's key.
    if (!c.parsed) {
        EXPECT_FALSE(value) << c.key << "=" << c.text;
        EXPECT_TRUE(error.startsWith(setting.key.toString())) << qPrintable(error);
        return;
    }
    ASSERT_TRUE(value) << qPrintable(error);
    // ValueText gives the normal form, e.g. "white" becomes "#ffffff" and ",12" fills the name and
    // colour to give "Arial,12,#ffffff".
    EXPECT_EQ(settings::ValueText(setting, *value), QString::fromUtf8(c.parsed));
    // The text form reads back as the same value.
    EXPECT_EQ(settings::ParseValue(setting, settings::ValueText(setting, *value), nullptr), value);
}

// Each case is key, input text and expected normal text or nullptr; e.g. "2.5" is refused for the
// integer Intervalle, and "(1, 2, 300, 400)" is taken for FormSave while the same numbers without
// parentheses are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsParseTest,
    testing::Values(TParseCase{"SameFolder", "FALSE", "false"}, TParseCase{"SameFolder", "1", "true"},
                    TParseCase{"SameFolder", "yes please", nullptr}, TParseCase{"Intervalle", "30", "30"},
                    TParseCase{"Intervalle", "0", nullptr}, TParseCase{"Intervalle", "2.5", nullptr},
                    TParseCase{"Intervalle", "", nullptr}, TParseCase{"WhatIncrust", "3", nullptr},
                    TParseCase{"IncrustX", "1000", "1000"}, TParseCase{"IncrustX", "1001", nullptr},
                    TParseCase{"Volume", "-20", "-20"}, TParseCase{"DecalageDisplay", "-0.5", "-0.5"},
                    TParseCase{"DecalageDisplay", "half", nullptr},
                    TParseCase{"FormatDatecode1", " yyyy, mm ", " yyyy, mm "},
                    TParseCase{"IncrustFont", "Liberation Sans,24,white", "Liberation Sans,24,#ffffff"},
                    TParseCase{"IncrustFont", ",12", "Arial,12,#ffffff"},
                    TParseCase{"IncrustFont", "Arial,0", nullptr}, TParseCase{"IncrustFont", "Arial,9,#102030", "Arial,9,#102030"}, TParseCase{"IncrustFont", "Arial,12,nocolour", nullptr},
                    TParseCase{"FormSave", "(1, 2, 300, 400)", "(1, 2, 300, 400)"},
                    TParseCase{"FormSave", "1, 2, 300, 400", nullptr},
                    // Numbers beyond what the commands can use.
                    TParseCase{"DecalageDisplay", "1e308", nullptr}, TParseCase{"DecalageDisplay", "nan", nullptr},
                    TParseCase{"DecalageDisplay", "-36525", "-36525"}, TParseCase{"DecalageDisplay", "36526", nullptr},
                    TParseCase{"frequency", "29.97", "29.97"}, TParseCase{"frequency", "-25", nullptr},
                    TParseCase{"frequency", "1e7", nullptr}, TParseCase{"overwritedatecode", "1e12", nullptr},
                    TParseCase{"settimedifference", "-3652059", "-3652059"},
                    TParseCase{"settimedifference", "4e6", nullptr}, TParseCase{"IncrustFont", "Arial,201", nullptr}));

// The one range check, whatever the value comes from.
TEST(SettingsCatalogue, EveryValueGoesThroughTheRangeCheck)
{
    using settings::CheckValue;
    using settings::Get;
    // Each case pairs a setting with a ready-made value, bypassing text parsing, and whether
    // CheckValue should take it.
    const struct
    {
        const char *key;
        settings::TValue value;
        bool taken;
    } cases[] = {
        {"DecalageDisplay", 0.25, true},
        {"DecalageDisplay", std::numeric_limits<double>::quiet_NaN(), false},
        {"DecalageDisplay", std::numeric_limits<double>::infinity(), false},
        {"DecalageDisplay", 1e308, false},
        {"DecalageDisplay", qint32(1), false}, // not of the setting's type
        {"WhenIncrust", qint32(3), true},
        {"WhenIncrust", qint32(4), false},
        {"ActiveFile", QStringLiteral("/v/a.avi"), true},
        {"ActiveFile", QStringLiteral("/v/a") + QChar(0) + QStringLiteral(".avi"), false},
        {"FileNames", QStringList{"/v/a.avi", QStringLiteral("/v/b") + QChar(0)}, false},
        {"IncrustFont", TFontValue{QStringLiteral("Arial"), -24, 0xFFFFFF}, true},
        {"IncrustFont", TFontValue{QStringLiteral("Arial"), 0, 0xFFFFFF}, false},
        {"IncrustFont", TFontValue{QStringLiteral("Arial"), 12, 0x1000000}, false},
    };
    // The cases show that a negative font size (-24) is taken but 0 is not, that a colour one
    // above 0xFFFFFF is refused, that an embedded NUL in a path or list entry is refused, and that
    // a qint32 is refused for the double DecalageDisplay.
    for (const auto &c : cases) {
        QString reason;
        EXPECT_EQ(CheckValue(Get(QString::fromLatin1(c.key)), c.value, &reason), c.taken) << c.key;
        // The reason stays empty exactly when the value is taken, and is filled on each refusal.
        EXPECT_EQ(reason.isEmpty(), c.taken) << c.key << ": " << reason.toStdString();
    }
    // Every default is passed through the same check, called without a reason pointer.
    for (const settings::TSetting &setting : settings::Catalogue())
        EXPECT_TRUE(CheckValue(setting, settings::DefaultValue(setting))) << "the default of " << setting.key.toString().toStdString();
}

} // namespace
