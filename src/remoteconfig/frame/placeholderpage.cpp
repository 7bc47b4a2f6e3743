/*
 * Shows a title and a notice in place of a page; loading and saving report success without a
 * request.
 */
#include "remoteconfig/frame/placeholderpage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QLabel>

namespace {
constexpr int TextNotInBuild = 9651;
}

PlaceholderPage::PlaceholderPage(const QString& name, QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    // The colon ends the title that title() returns.
    m_pInfoLabel->setText(name + QStringLiteral(": ") + KVLanguage::text(TextNotInBuild));
}

int PlaceholderPage::loadParams()
{
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int PlaceholderPage::saveParams()
{
    return 0;
}
