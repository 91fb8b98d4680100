#pragma once

#include <QString>

// One message from the relay service. Only its text is read so far.
struct MsgFromRadio
{
    QString text;
};
