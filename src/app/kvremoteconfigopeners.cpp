#include "app/kvremoteconfigopeners.h"

#include "devicemanagement/widget_devicemanagement.h"
#include "liveview/widget_mainview.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/pages/privacyzonepage.h" // older schedule, recording parameters and privacy pages
#include "remoteconfig/pages/recparapage.h" // older schedule, recording parameters and privacy pages
#include "remoteconfig/pages/schedulepage.h" // older schedule, recording parameters and privacy pages
#include "remoteconfig/pages/userspage.h" // recorder users page

void installRemoteConfigOpeners()
{
    const auto open = [](KVDevice* device) { RemoteConfigDialogBase::open(device); };
    Widget_MainView::setRemoteConfigOpener(open);
    Widget_DeviceManagement::setRemoteConfigOpener(open);
    UsersPage::install(); // recorder users page
    SchedulePage::install(); // older schedule, recording parameters and privacy pages
    RecParaPage::install(); // older schedule, recording parameters and privacy pages
    PrivacyZonePage::install(); // older schedule, recording parameters and privacy pages
}
