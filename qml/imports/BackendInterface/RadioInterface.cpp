/*
 * Registers each of the six enumerations under its qualified name, the same spelling the signals
 * use for their argument types, which queued connections look up.
 */
#include "RadioInterface.h"

RadioInterface::RadioInterface(QObject *parent)
    : QObject(parent)
{}

void RadioInterface::registerMetaTypes()
{
    qRegisterMetaType<RadioInterface::Modulation>("RadioInterface::Modulation");
    qRegisterMetaType<RadioInterface::Band>("RadioInterface::Band");
    qRegisterMetaType<RadioInterface::Antenna>("RadioInterface::Antenna");
    qRegisterMetaType<RadioInterface::Step>("RadioInterface::Step");
    qRegisterMetaType<RadioInterface::NetworkQuality>("RadioInterface::NetworkQuality");
    qRegisterMetaType<RadioInterface::TransmitRelease>("RadioInterface::TransmitRelease");
}
