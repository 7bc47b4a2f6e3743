/*
 * Registers a builder that makes the sub stream page for device kinds 3 and 4.
 */
#include "remoteconfig/nvrpages/newnvrsubstreampage.h"

#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"

NewNVRSubStreamPage::NewNVRSubStreamPage(QWidget* parent)
    : NvrStreamPage(parent, Stream::Sub)
{
}

void NewNVRSubStreamPage::install()
{
    // Fetched before it is replaced below, so other kinds still reach the earlier builder.
    const auto previous = RemoteSetWidget::pageFactory(SubStream);
    RemoteSetWidget::setPageFactory(SubStream, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame->deviceKind() == 3 || frame->deviceKind() == 4)
            return new NewNVRSubStreamPage(frame);
        return previous ? previous(frame) : nullptr;
    });
}
