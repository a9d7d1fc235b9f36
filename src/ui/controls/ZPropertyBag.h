#pragma once

// The persisted properties of a control, as its form keeps them: values by name. A control
// writes a property only when it differs from that property's write default, and reads an
// absent name as its read default, so a form holds only what was changed from the defaults.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class ZPropertyBag {
public:
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue) const;
    // Nothing is written (and an earlier value under the name stays) when value equals
    // defaultValue.
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue);

    // A form's own values, set as its designer would; no default applies.
    void setValue(const QString& name, const QVariant& value) { values_.insert(name, value); }
    bool Contains(const QString& name) const { return values_.contains(name); }
    QStringList Names() const { return values_.keys(); }

private:
    QMap<QString, QVariant> values_;
};
