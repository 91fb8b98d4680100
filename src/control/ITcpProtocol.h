#pragma once

#include "MsgFromRadio.h"

#include <QString>

// What a client of a message relay offers: a command out, a message in.
class ITcpProtocol
{
public:
    virtual ~ITcpProtocol() = default;

    virtual void sendCmd(signed char destination, short command, QString data) = 0;
    virtual void handleMessage(const MsgFromRadio &message) = 0;
};
