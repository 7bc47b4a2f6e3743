/*
 * Supplies the main stream page for device kinds 3 and 4, with its behaviour taken from
 * NvrStreamPage; install wraps the factory registered so far, so it has to run after the one it
 * falls back on.
 */
#include "remoteconfig/nvrpages/newnvrmainstreampage.h"

#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"

NewNVRMainStreamPage::NewNVRMainStreamPage(QWidget* parent)
    : NvrStreamPage(parent, Stream::Main)
{
}

void NewNVRMainStreamPage::install()
{
    const auto previous = RemoteSetWidget::pageFactory(MainStream);
    RemoteSetWidget::setPageFactory(MainStream, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame->deviceKind() == 3 || frame->deviceKind() == 4)
            return new NewNVRMainStreamPage(frame);
        return previous ? previous(frame) : nullptr;
    });
}
