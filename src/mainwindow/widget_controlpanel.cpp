#include "mainwindow/widget_controlpanel.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "mainwindow/kvexecutablename.h"
#include "mainwindow/kvtoolbutton.h"
#include "mainwindow/toolbutton.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Caption and information text of each button, in creation order. The information line
// finds its text through the caption, so the two lists must stay in step.
struct PanelTexts
{
    int caption;
    int info;
};

constexpr PanelTexts panelTexts[] = {
    { 906, 919 },
    { 907, 920 },
    { 908, 921 },
    { 909, 922 },
    { 910, 923 },
    { 911, 924 },
    { 912, 925 },
    { 913, 926 },
    { 914, 927 },
    { 915, 928 },
    { 916, 929 },
    { 917, 931 },
};

constexpr int accountInfoText = 922;
constexpr int idleInfoText = 918;

// The themed icon of that name, with its panel-sized rendering beside it where the drawing has one
// (a picture made for tree lines would otherwise stay at its own small size on a large button).
QIcon panelIcon(const QString& name)
{
    const QString path = Model_ServiceLocator::iconPath(name);
    QIcon icon(path);
    const QFileInfo file(path);
    const QString large = file.path() + QStringLiteral("/80/") + file.fileName();
    if (QFile::exists(large))
        icon.addFile(large);
    return icon;
}
} // namespace

Widget_ControlPanel::Widget_ControlPanel(QWidget* parent)
    : QFrame(parent)
{
    struct Entry
    {
        KVToolButton*& button;
        const char* icon;
        void (Widget_ControlPanel::*request)();
        int row; // -1: never placed
        int column;
    };
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const bool reduced = settings && (settings->isObrant || settings->isTamsel || settings->isKestrin);
    // The editions without maps give the devices button the map's place.
    const int deviceRow = reduced ? 1 : 2;
    const Entry entries[] = {
        { m_mainview, "mainview", &Widget_ControlPanel::mainviewRequest, 0, 0 },
        { m_playback, "playback", &Widget_ControlPanel::playbackRequest, 0, 1 },
        { m_log, "log", &Widget_ControlPanel::logRequest, 0, 3 },
        { m_account, "account", &Widget_ControlPanel::accountRequest, 1, 0 },
        { m_device, "device", &Widget_ControlPanel::deviceRequest, deviceRow, 3 },
        { m_system, "system", &Widget_ControlPanel::systemRequest, 1, 2 },
        { m_importGroup, "importgroup", &Widget_ControlPanel::importRequest, 0, 2 },
        { m_fileManagement, "filemanagement", &Widget_ControlPanel::fileRequest, 1, 1 },
        { m_eMap, "emap-manager", &Widget_ControlPanel::eMapRequest, 1, 3 },
        { m_localPlayback, "local_playback", &Widget_ControlPanel::localPlayBackRequest, 2, 0 },
        { m_localRecordSchedule, "local_record_schedule", &Widget_ControlPanel::localRecordScheduleReq, 2,
            1 },
        { m_alarmConfig, "alarm-config", &Widget_ControlPanel::AlarmConfigReq, 2, 2 },
    };
    static_assert(std::size(entries) == std::size(panelTexts));

    for (const Entry& entry : entries)
        entry.button = new KVToolButton(this);
    if (reduced) {
        m_eMap->hide();
        m_localPlayback->hide();
        m_localRecordSchedule->hide();
        m_alarmConfig->hide();
    }

    for (std::size_t i = 0; i < std::size(entries); ++i) {
        KVToolButton* button = entries[i].button;
        button->setText(KVLanguage::text(panelTexts[i].caption));
        button->setIconSize(QSize(80, 80));
        button->setIcon(panelIcon(QLatin1String(entries[i].icon)));
    }

    m_info = new QLabel(KVLanguage::text(idleInfoText), this);
    m_info->setFixedHeight(70);

    for (const Entry& entry : entries) {
        connect(entry.button, &KVToolButton::mouseEnter, this, &Widget_ControlPanel::showInfo);
        connect(entry.button, &KVToolButton::clicked, this, entry.request);
    }

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(30);
    grid->setHorizontalSpacing(30);
    for (const Entry& entry : entries) {
        // A hidden widget takes no room in a grid, so the editions need no layout of their own.
        if (entry.row >= 0)
            grid->addWidget(entry.button, entry.row, entry.column);
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(30, 30, 30, 30);
    row->addLayout(grid);
    row->addStretch();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(35, 0, 35, 35);
    outer->addLayout(row);
    outer->addStretch();
    outer->addWidget(m_info);

    setObjectName(QStringLiteral("widget_controlpanel"));
    m_info->setObjectName(QStringLiteral("info"));
    setAutoFillBackground(true);
}

QList<KVToolButton*> Widget_ControlPanel::buttons() const
{
    return { m_mainview, m_playback, m_log, m_account, m_device, m_system, m_importGroup, m_fileManagement,
        m_eMap, m_localPlayback, m_localRecordSchedule, m_alarmConfig };
}

void Widget_ControlPanel::showInfo(ToolButton* const button)
{
    // Two buttons with the same caption share the first one's description.
    QString info;
    const QString caption = button ? button->text() : QString();
    for (const PanelTexts& texts : panelTexts) {
        if (caption == KVLanguage::text(texts.caption)) {
            info = KVLanguage::text(texts.info);
            if (texts.info == accountInfoText)
                info = info.arg(kvExecutableBaseName());
            break;
        }
    }
    m_info->setText(info);
}
