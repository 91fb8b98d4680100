#pragma once

#include "BaseApplication.h"

class RadioInterface;

// The running system: the panel plus every worker in a thread of its own.
class Application : public BaseApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool init() override;
    void finalize() override;

signals:
    void stopApplication();

private:
    bool assemble();
    void announceStoredStep(RadioInterface *toGui);
    void startThreads();
    QList<QObject *> stopList() const;
};
