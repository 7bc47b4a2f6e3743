/*
 * Gives both device views the same opener, so they reach the dialog through a callback, and then
 * calls installRemoteConfigPages().
 */
#include "app/kvremoteconfigopeners.h"

#include "devicemanagement/widget_devicemanagement.h"
#include "liveview/widget_mainview.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/remoteconfigpages.h"

void installRemoteConfigOpeners()
{
    const auto open = [](KVDevice* device) { RemoteConfigDialogBase::open(device); };
    Widget_MainView::setRemoteConfigOpener(open);
    Widget_DeviceManagement::setRemoteConfigOpener(open);
    installRemoteConfigPages();
}
