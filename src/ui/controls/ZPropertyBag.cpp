/*
 * Holds no defaults itself: each call brings its own, so a control whose two defaults differ can
 * lose a value.
 */
#include "ui/controls/ZPropertyBag.h"

QVariant ZPropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const {
    const auto it = values_.constFind(name);
    return it == values_.constEnd() ? defaultValue : it.value();
}

void ZPropertyBag::WriteProperty(const QString& name, const QVariant& value,
                                 const QVariant& defaultValue) {
    if (value == defaultValue) return;
    values_.insert(name, value);
}
