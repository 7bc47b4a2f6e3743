#include "remoteconfig/remoteconfigpages.h"

#include "remoteconfig/nvrpages/alarmpage.h"
#include "remoteconfig/nvrpages/avdpage.h"
#include "remoteconfig/nvrpages/cloudstorage_and_emailpage.h"
#include "remoteconfig/nvrpages/ddnspage.h"
#include "remoteconfig/nvrpages/email_and_emailschedulepage.h"
#include "remoteconfig/nvrpages/eventspage.h"
#include "remoteconfig/nvrpages/ftppage.h"
#include "remoteconfig/nvrpages/imagecontrol.h"
#include "remoteconfig/nvrpages/ipcamera.h"
#include "remoteconfig/nvrpages/lensshade.h"
#include "remoteconfig/nvrpages/mobilepage.h"
#include "remoteconfig/nvrpages/motionpage.h"
#include "remoteconfig/nvrpages/networkpage.h"
#include "remoteconfig/nvrpages/newdvrschedulepage.h"
#include "remoteconfig/nvrpages/newnvrlivepage.h"
#include "remoteconfig/nvrpages/newnvrmainstreampage.h"
#include "remoteconfig/nvrpages/newnvrmobilestreampage.h"
#include "remoteconfig/nvrpages/newnvrschedulepage.h"
#include "remoteconfig/nvrpages/newnvrsubstreampage.h"
#include "remoteconfig/nvrpages/oscpage.h"
#include "remoteconfig/nvrpages/peapage.h"
#include "remoteconfig/nvrpages/rtsppage.h"
#include "remoteconfig/nvrpages/systemid.h"
#include "remoteconfig/pages/autoupgrade.h"
#include "remoteconfig/pages/firmwareupdatepage.h"
#include "remoteconfig/pages/generalpage.h"
#include "remoteconfig/pages/hddpage.h"
#include "remoteconfig/pages/infopage.h"
#include "remoteconfig/pages/livepage.h"
#include "remoteconfig/pages/loaddefaultpage.h"
#include "remoteconfig/pages/mainstreampage.h"
#include "remoteconfig/pages/maintainpage.h"
#include "remoteconfig/pages/pizpage.h"
#include "remoteconfig/pages/privacyzonepage.h"
#include "remoteconfig/pages/recparapage.h"
#include "remoteconfig/pages/schedulepage.h"
#include "remoteconfig/pages/substreampage.h"
#include "remoteconfig/pages/userspage.h"
#include "remoteconfig/pages/videostreamset.h"
#include "remoteconfig/pages/widget_ftp_upgrade.h"

void installRemoteConfigPages()
{
    UsersPage::install(); // recorder users page
    MainStreamPage::install(); // older stream pages
    SubStreamPage::install(); // older stream pages
    // system pages: maintenance, factory defaults, date and time, information, disks
    MaintainPage::install();
    LoadDefaultPage::install();
    GeneralPage::install();
    InFoPage::install();
    HDDPage::install();
    // newer recorders' stream pages
    NewNVRMainStreamPage::install();
    NewNVRSubStreamPage::install();
    NewNVRMobileStreamPage::install();
    SchedulePage::install(); // older schedule, recording parameters and privacy pages
    RecParaPage::install(); // older schedule, recording parameters and privacy pages
    PrivacyZonePage::install(); // older schedule, recording parameters and privacy pages
    // firmware upgrade: the pages, and the list the device messages feed
    FirmwareUpdatePage::install();
    AutoUpgrade::install();
    PIZPage::install();
    Widget_Ftp_Upgrade::installProvider();
    // alarm inputs, video diagnosis and device exceptions
    AlarmPage::install();
    AVDPage::install();
    EventsPage::install();
    IPCamera::install(); // IP cameras on the channels
    MotionPage::install(); // motion detection
    // newer schedules and network
    NewNVRSchedulePage::install();
    NewDVRSchedulePage::install();
    NetworkPage::install();
    // older live display and video streams, lens shading
    LivePage::install();
    VideoStreamSet::install();
    LensShade::install();
    // mobile access, RTSP, system id, FTP and cloud storage
    MobilePage::install();
    RTSPPage::install();
    SystemID::install();
    FTPPage::install();
    CloudStorage_And_EmailPage::install();
    // live display and on-screen text, camera image of newer recorders
    NewNVRLivePage::install();
    ImageControl::install();
    // perimeter and line rules, object areas
    PEAPage::install();
    OSCPage::install();
    // e-mail and DDNS
    Email_And_EmailSchedulePage::install();
    DDNSPage::install();
}
