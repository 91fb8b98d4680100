#pragma once

#include "Task.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// The box's side of the task encoding: like the client's, but the box also sends byte
// strings as bin, readings as floating point numbers and mixed lists such as [true, "text"].
namespace SimWire {

QByteArray encode(const Task &task);

// A value received from the client in the form the box stores and sends back: integers as int,
// lists of texts as string lists.
QVariant normalize(const QVariant &value);

// One readable line for the log, e.g. "RadioSettings.FreqVfoA 14074000". Passwords are masked.
QString describe(const Task &task);

} // namespace SimWire
