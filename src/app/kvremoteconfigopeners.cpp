#include "app/kvremoteconfigopeners.h"

#include "devicemanagement/widget_devicemanagement.h"
#include "liveview/widget_mainview.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/pages/userspage.h" // recorder users page
// newer recorders' stream pages
#include "remoteconfig/nvrpages/newnvrmainstreampage.h"
#include "remoteconfig/nvrpages/newnvrmobilestreampage.h"
#include "remoteconfig/nvrpages/newnvrsubstreampage.h"

void installRemoteConfigOpeners()
{
    const auto open = [](KVDevice* device) { RemoteConfigDialogBase::open(device); };
    Widget_MainView::setRemoteConfigOpener(open);
    Widget_DeviceManagement::setRemoteConfigOpener(open);
    UsersPage::install(); // recorder users page
    // newer recorders' stream pages
    NewNVRMainStreamPage::install();
    NewNVRSubStreamPage::install();
    NewNVRMobileStreamPage::install();
}
