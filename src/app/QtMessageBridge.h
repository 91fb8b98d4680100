#pragma once

#include <QString>
#include <QtGlobal>

// Carries the toolkit's own diagnostics into the process log, under the message's category.
void qtLog(QtMsgType type, const QMessageLogContext &context, const QString &message);
