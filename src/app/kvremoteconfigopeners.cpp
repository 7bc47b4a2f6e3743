#include "app/kvremoteconfigopeners.h"

#include "devicemanagement/widget_devicemanagement.h"
#include "liveview/widget_mainview.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/pages/userspage.h" // recorder users page
#include "remoteconfig/pages/autoupgrade.h" // firmware upgrade
#include "remoteconfig/pages/firmwareupdatepage.h" // firmware upgrade
#include "remoteconfig/pages/pizpage.h" // firmware upgrade
#include "remoteconfig/pages/widget_ftp_upgrade.h" // firmware upgrade

void installRemoteConfigOpeners()
{
    const auto open = [](KVDevice* device) { RemoteConfigDialogBase::open(device); };
    Widget_MainView::setRemoteConfigOpener(open);
    Widget_DeviceManagement::setRemoteConfigOpener(open);
    UsersPage::install(); // recorder users page
    // firmware upgrade: the pages, and the list the device messages feed
    FirmwareUpdatePage::install();
    AutoUpgrade::install();
    PIZPage::install();
    Widget_Ftp_Upgrade::installProvider();
}
