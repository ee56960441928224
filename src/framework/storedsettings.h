#pragma once

// The settings as the window keeps them in the preferences store: every
// setting of the catalogue under its key, in the main window's key of the
// store, with the store's typed value of the setting's type.

#include "framework/preferences.h"
#include "framework/settingscatalogue.h"

#include <optional>

namespace settings {

// The store key that holds the main window's settings.
inline constexpr QStringView MainWindowKey = u"UIForm";

// What the store holds for a setting.
struct TStored
{
    std::optional<TValue> value; // the stored value, when it is one the setting takes
    QString damage;              // why the stored value is not taken; empty when it is, or none is stored
};

// The value stored for a setting in the store's current key. A stored value
// that does not read as the setting's type, or that the catalogue's range
// check refuses, is damaged: no value, and the reason.
TStored ReadStored(TBrontelPreferences &store, const TSetting &setting);
// The value alone: nullopt when none is stored or the stored one is damaged.
std::optional<TValue> FindStored(TBrontelPreferences &store, const TSetting &setting);

// The line that names damaged stored values for the user.
inline constexpr char kDamagedStoreText[] = "the stored settings are damaged; defaults apply";

// Writes a value of the setting's type under its key in the store's current
// key; false when the store refuses it (or is in mode "none").
bool WriteStored(TBrontelPreferences &store, const TSetting &setting, const TValue &value);

} // namespace settings
