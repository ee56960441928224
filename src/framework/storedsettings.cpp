/*
 * Reads and writes catalogue settings in the preferences store, using the store's typed call for
 * each setting's type. FindTyped picks the typed lookup. ReadStored treats a typed miss as either
 * "nothing stored" or damage, and runs the catalogue's CheckValue on what it found. FindStored
 * keeps only the value. WriteStored sends the variant's held alternative to the matching typed
 * writer, but only when that alternative is the one the setting's default holds.
 */
#include "framework/storedsettings.h"

namespace settings {

namespace {

std::optional<TValue> FindTyped(TBrontelPreferences &store, const TSetting &setting)
{
    const QString key = setting.key.toString();
    // The lambda turns whatever optional the typed lookup gives into the TValue alternative of its
    // element type, or nullopt when it found nothing.
    const auto as = [](const auto &found) -> std::optional<TValue> {
        if (!found)
            return std::nullopt;
        return TValue(*found);
    };
    switch (setting.type) {
    case TType::Check:
    // Check and Boolean settings are both stored as plain bools.
    case TType::Boolean: return as(store.FindBool(key));
    case TType::Integer: return as(store.FindInteger(key));
    case TType::Double: return as(store.FindFloat(key));
    case TType::WideString: return as(store.FindString(key));
    case TType::WStrings: return as(store.FindStrings(key));
    case TType::Font: return as(store.FindFont(key));
    case TType::Rect: return as(store.FindRect(key));
    }
    return std::nullopt;
}

} // namespace

TStored ReadStored(TBrontelPreferences &store, const TSetting &setting)
{
    TStored stored;
    std::optional<TValue> value = FindTyped(store, setting);
    if (!value) {
        // A plain value that is there but is no value of the type.
        const std::optional<QString> text = store.FindString(setting.key.toString());
        // An empty text gives no damage, so such a key reads as if nothing were stored.
        if (text && !text->isEmpty())
            stored.damage = QStringLiteral("%1 holds no %2 value").arg(setting.key.toString(), TypeName(setting.type));
        return stored;
    }
    QString reason;
    // This runs only after the type matched. An Integer outside minimum..maximum, for example, is
    // returned with CheckValue's reason and no value.
    if (!CheckValue(setting, *value, &reason)) {
        stored.damage = reason;
        return stored;
    }
    stored.value = std::move(value);
    return stored;
}

std::optional<TValue> FindStored(TBrontelPreferences &store, const TSetting &setting)
{
    return ReadStored(store, setting).value;
}

bool WriteStored(TBrontelPreferences &store, const TSetting &setting, const TValue &value)
{
    const QString key = setting.key.toString();
    struct TWrite
    {
        TBrontelPreferences &store;
        const QString &key;
        bool operator()(bool b) const { return store.WriteBool(key, b); }
        bool operator()(qint32 n) const { return store.WriteInteger(key, n); }
        bool operator()(double d) const { return store.WriteFloat(key, d); }
        bool operator()(const QString &s) const { return store.WriteString(key, s); }
        bool operator()(const QStringList &l) const { return store.WriteStrings(key, l); }
        bool operator()(const TFontValue &f) const { return store.WriteFont(key, f); }
        bool operator()(const TRectValue &r) const { return store.WriteRect(key, r); }
    };
    // The value's alternative must equal the default's. A qint32 given for a Double setting
    // returns false without writing anything, so it is never stored through the wrong typed
    // writer.
    if (value.index() != setting.defaultValue.index())
        return false;
    // std::visit calls the TWrite overload for the alternative the variant holds.
    return std::visit(TWrite{store, key}, value);
}

} // namespace settings
