#pragma once

#include <QByteArray>

#include <string>

// Outside bytes as a log line shows them: between double quotes, unprintable ones escaped as
// \xNN, long ones cut after limit bytes with the full size added.
std::string quotedBytes(const QByteArray &data, qsizetype limit = 512);
