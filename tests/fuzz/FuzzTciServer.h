#pragma once

#include "TCIServer.h"

// The TCI server as the program runs it, with the two slots its client's socket feeds opened to
// the fuzz targets, which hand them messages as if a client had sent them.
class FuzzTciServer : public TCIServer
{
public:
    FuzzTciServer()
        : TCIServer(0)
    {}

    using TCIServer::handleBinaryMessage;
    using TCIServer::parseTCICommand;
};
