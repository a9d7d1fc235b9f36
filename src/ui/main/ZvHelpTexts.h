#pragma once

// What the help line says about a control of the main window, by the control's name (the
// strip controls share one text per kind: "chRecord", "ChannelPan" ...). Empty for a control
// that has no help text.

#include <QString>

QString HelpTextFor(const QString& control);
