#pragma once

#include <QObject>

class AudioManager;
class QSocketNotifier;

// Runs the audio manager's transmit framing (20 ms Opus frames or raw chunks) on the thread this
// object lives in, each time the capture sources have handed over enough audio for one. The
// datagram channel keeps one, so the frames are made on its thread and sent at once.
class TransmitPump : public QObject
{
    Q_OBJECT

public:
    explicit TransmitPump(AudioManager *manager, QObject *parent = nullptr);

private:
    void frame();

    AudioManager *m_manager;
    QSocketNotifier *m_notifier;
};
