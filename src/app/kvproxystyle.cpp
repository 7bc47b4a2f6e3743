/*
 * Answers one style hint itself and passes the others on to QProxyStyle.
 */
#include "app/kvproxystyle.h"

KvProxyStyle::KvProxyStyle()
    : QProxyStyle()
{
}

int KvProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const
{
    // The hint's value is a mask of buttons, hence the OR.
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
        return int(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton);
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
