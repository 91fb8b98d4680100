#pragma once

#include "Buffer.h"

// Receiver of decoded receive audio (normally 1920 bytes, 20 ms, a block). Called on the
// datagram channel's thread with the audio manager's observer lock held, so an observer must
// neither subscribe nor unsubscribe from inside newPcmData.
class PcmObserver
{
public:
    virtual ~PcmObserver() = default;
    virtual void newPcmData(const Buffer &pcm) = 0;
};
