/*
 * Sets the kit's device mode first, opens the bridge link and identifies the controller, then
 * empties the command log so that identification is not counted.
 */
#include "tests/support/kitlink.h"

#include <QByteArray>

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"

std::unique_ptr<ApplicationInterface> connectKit(int deviceMode)
{
    kitsim::kit().setDeviceMode(deviceMode);
    auto link = std::make_unique<ApplicationInterface>();
    link->setLinkKind(ApplicationInterface::UsbBridgeLink);
    if (!link->connectDevice())
        return nullptr;
    QByteArray identity;
    link->identifyController(identity);
    kitsim::kit().clearCommandLog();
    return link;
}
