#pragma once

#include <QProxyStyle>

// The application style: the platform's default with one change, a click with any mouse
// button on a slider's groove moves the handle straight to that place.
class KvProxyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    KvProxyStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
