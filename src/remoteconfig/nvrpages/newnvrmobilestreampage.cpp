/*
 * Supplies the mobile stream page for device kinds 3 and 4 on top of NvrStreamPage; install keeps
 * the factory it finds and calls it for other kinds, so that one has to be registered before.
 */
#include "remoteconfig/nvrpages/newnvrmobilestreampage.h"

#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"

NewNVRMobileStreamPage::NewNVRMobileStreamPage(QWidget* parent)
    : NvrStreamPage(parent, Stream::Mobile)
{
}

void NewNVRMobileStreamPage::install()
{
    const auto previous = RemoteSetWidget::pageFactory(MobileStream);
    RemoteSetWidget::setPageFactory(MobileStream, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame->deviceKind() == 3 || frame->deviceKind() == 4)
            return new NewNVRMobileStreamPage(frame);
        return previous ? previous(frame) : nullptr;
    });
}
