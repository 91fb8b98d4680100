#pragma once

#include <QByteArray>

#include <string>

// Outside bytes as a log line shows them: between double quotes, unprintable ones escaped as
// \xNN, long ones cut after limit bytes with the full size added.
std::string quotedBytes(const QByteArray &data, qsizetype limit = 512);

// The bytes with unprintable ones (and the backslash and double quote) escaped as \xNN.
std::string escapedBytes(const QByteArray &data);
