#include "app/kvremoteconfigopeners.h"

#include "devicemanagement/widget_devicemanagement.h"
#include "liveview/widget_mainview.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/pages/mainstreampage.h" // older stream pages
#include "remoteconfig/pages/substreampage.h" // older stream pages
#include "remoteconfig/pages/userspage.h" // recorder users page

void installRemoteConfigOpeners()
{
    const auto open = [](KVDevice* device) { RemoteConfigDialogBase::open(device); };
    Widget_MainView::setRemoteConfigOpener(open);
    Widget_DeviceManagement::setRemoteConfigOpener(open);
    UsersPage::install(); // recorder users page
    MainStreamPage::install(); // older stream pages
    SubStreamPage::install(); // older stream pages
}
