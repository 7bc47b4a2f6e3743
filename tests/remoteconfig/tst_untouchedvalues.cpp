#include "dialoganswerer.h"
#include "pagefixture.h"
#include "remoteconfigfixture.h"

#include "devices/kvupgradelist.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/remoteconfigpages.h"
#include "widgets/dialog_titlebar.h"

#include <QComboBox>
#include <QPushButton>

#include <map>

using namespace RemoteConfigTest;

// The rule every configuration page keeps: what the operator did not touch goes back to the
// recorder exactly as it came. Each page of each recorder, in each edition, is loaded, shown on
// another channel and back where it has channels, and saved; every record it sends must then
// be, byte for byte, the record the recorder served.
class tst_UntouchedValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void savedRecordsAreTheServedOnes_data();
    void savedRecordsAreTheServedOnes();

private:
    KVDevice* device(const QString& id);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    KVUser* m_user = nullptr;
    std::map<QString, std::unique_ptr<KVDevice>> m_devices;
};

namespace {

// Pages that send nothing of their own on Apply, or whose record is the running clock.
bool sendsNoServedRecord(int index)
{
    switch (index) {
    case General: // the date and time move on while the page is shown
    case InFo:
    case IPCamera:
    case FirmwareUpdate:
    case LoadDefault:
    case AutoUpgrade:
        return true;
    default:
        return false;
    }
}

// The channel list of a page: the first list whose first item names the first channel.
QComboBox* channelListOf(QWidget* page)
{
    const QString first = KVLanguage::text(1479) + QLatin1Char('1');
    for (QComboBox* box : page->findChildren<QComboBox*>()) {
        if (box->count() > 1 && box->itemText(0).startsWith(first))
            return box;
    }
    return nullptr;
}

void pickAsTheOperator(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

QString firstDifference(const QByteArray& served, const QByteArray& sent)
{
    if (served.size() != sent.size())
        return QStringLiteral("size %1 -> %2").arg(served.size()).arg(sent.size());
    for (int i = 0; i < served.size(); ++i) {
        if (served.at(i) != sent.at(i))
            return QStringLiteral("byte %1: %2 -> %3")
                .arg(i)
                .arg(quint8(served.at(i)))
                .arg(quint8(sent.at(i)));
    }
    return QString();
}

} // namespace

void tst_UntouchedValues::initTestCase()
{
    m_locator = setUpClient();
    m_user = signInSuperUser();
    installRemoteConfigPages();
    // One fleet for every row: each page starts from the records the recorders serve.
    loadFleet();
    for (int channel = 0; channel < 4; ++channel)
        KVAdapterControl::setChannelState(QStringLiteral("nvr"), channel, 2, 0, 0xFFFFFFFFu);
}

void tst_UntouchedValues::cleanupTestCase()
{
    for (auto& [id, device] : m_devices)
        device->closeConnection(true);
    m_devices.clear();
    for (int index = 0; index < RemoteConfigPageCount; ++index)
        RemoteSetWidget::setPageFactory(index, nullptr);
    // The pages' installation also hands the firmware list to the device messages.
    KVUpgradeList::setProvider({});
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    signOutAndRelease(m_user, m_locator);
}

KVDevice* tst_UntouchedValues::device(const QString& id)
{
    auto& device = m_devices[id];
    if (!device || device->status() != DEV_LOGIN)
        device = connectDevice(id);
    if (device && id == QLatin1String("nvr")) {
        // Its channel pages offer the channels its status table reports online.
        QTest::qWaitFor(
            [&] {
                const KVChannelStatusEntry* last = device->statusEntry(3);
                return last && last->connectionState == 2;
            },
            5000);
    }
    return device.get();
}

void tst_UntouchedValues::savedRecordsAreTheServedOnes_data()
{
    // The default edition visits every page; each other edition the pages whose lists, ranges or
    // switches it changes.
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<QList<int>>("pages");
    QList<int> every;
    for (int index = 0; index < RemoteConfigPageCount; ++index)
        every << index;
    const QList<std::pair<const char*, QList<int>>> editions = {
        { "kelvomar", every },
        { "Galvo",
            { Schedule, MainStream, Network, SubStream, MobileStream, Email, DDNS, Motion, Alarm, HDD, Users,
                Events, Maintain } },
        { "Tamsel", { MainStream, Network, Email, Mobile, DDNS, RTSP, FTP, Cloud } },
        { "Obrant", { MainStream, Network, Email, Mobile, DDNS, RTSP, FTP, Cloud } },
        { "Velmont", { MainStream, Network, SubStream, Email, Maintain } },
        { "Kestrin", { Schedule, Network, SubStream, Users, Maintain } },
        { "Zemro", { MainStream, Motion, Alarm, HDD, Maintain } },
        { "Fostrel", { RTSP, FTP, Cloud } },
        { "Nimbi", { Maintain } },
        { "Pexa", { Maintain } },
    };
    for (const auto& [company, pages] : editions) {
        for (const char* recorder : { "dvr", "nvr", "newer" }) {
            QTest::addRow("%s %s", company, recorder)
                << QString::fromLatin1(company) << QString::fromLatin1(recorder) << pages;
        }
    }
}

void tst_UntouchedValues::savedRecordsAreTheServedOnes()
{
    QFETCH(QString, company);
    QFETCH(QString, recorder);
    QFETCH(QList<int>, pages);
    Model_ServiceLocator::appSettings()->setCompany(company, QStringLiteral("1.0.0"), false);
    KVDevice* connection = device(recorder);
    QVERIFY(connection);
    DialogAnswerer answerer(false);
    auto dialog = std::make_unique<RemoteConfigDialogBase>(connection);
    QVERIFY(dialog->isUsable());
    RemoteSetWidget* frame = dialog->body();
    frame->setConfirmInterval(5);
    QStringList faults;
    int pagesChecked = 0;
    for (int index : std::as_const(pages)) {
        QPushButton* button = frame->pageButton(index);
        if (!button || button->isHidden() || sendsNoServedRecord(index))
            continue;
        KVAdapterControl::forgetStoredSettings();
        button->click();
        ParamDlg* page = frame->page(index);
        if (!page || frame->shownPageIndex() != index || frame->isLoadPending(index))
            continue;
        frame->stopPreview(); // the pictures play no part here
        if (QComboBox* channels = channelListOf(page)) {
            pickAsTheOperator(channels, 1);
            pickAsTheOperator(channels, 0);
        }
        KVAdapterControl::clearCalls();
        const int result = page->saveParams();
        const QList<KVAdapterControl::Call> calls
            = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam"));
        if (result != 0 && result != -1) {
            // A page may refuse what it checks (it says so at the field); it then sends nothing.
            if (!calls.isEmpty())
                faults << QStringLiteral("page %1 refused (%2) after sending").arg(index).arg(result);
            continue;
        }
        ++pagesChecked;
        struct Sent
        {
            int paramId;
            int item;
            QByteArray record;
        };
        QList<Sent> sent;
        for (const KVAdapterControl::Call& call : calls) {
            const int paramId = int(call.arguments.value(0));
            const int items = int(call.arguments.value(1));
            for (int item = -1; item < items; ++item)
                sent.append({ paramId, item, KVAdapterControl::storedParameter(recorder, paramId, item) });
        }
        KVAdapterControl::forgetStoredSettings();
        for (const Sent& s : std::as_const(sent)) {
            const QString difference
                = firstDifference(KVAdapterControl::storedParameter(recorder, s.paramId, s.item), s.record);
            if (!difference.isEmpty())
                faults << QStringLiteral("page %1, record %2 item %3: %4")
                              .arg(index)
                              .arg(s.paramId)
                              .arg(s.item)
                              .arg(difference);
        }
    }
    frame->stopPreview();
    dialog->titleBar()->closeRequest();
    dialog.reset();
    KVAdapterControl::forgetStoredSettings();
    QVERIFY(pagesChecked > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(tst_UntouchedValues)
#include "tst_untouchedvalues.moc"
