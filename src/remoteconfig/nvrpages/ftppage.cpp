#include "remoteconfig/nvrpages/ftppage.h"

#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedtext.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/networkservicerecords.h"
#include "remoteconfig/nvrpages/servicepageforms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace FR = FtpRecord;
using namespace ServicePageForms;

constexpr int TextInfo = 1451;
constexpr int TextEnable = 1452;
constexpr int TextServer = 1453;
constexpr int TextPort = 1454;
constexpr int TextUser = 1455;
constexpr int TextPassword = 1456;
constexpr int TextNumber = 1457;
constexpr int TextNumberUnit = 1458;
constexpr int TextRemoteText = 1459;
constexpr int TextTest = 1460;
constexpr int TextAccountTooLong = 9450;

constexpr int ServerCharacters = 15;
constexpr int AccountBytes = FR::AccountWidth - 1;
constexpr int RemoteTextCharacters = 95;

} // namespace

FTPPage::FTPPage(QWidget* parent)
    : ParamDlg(parent)
    , m_ftpTest(this, RemoteTestFtp)
    , m_record(FR::Size, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(FTP);
    m_pInfoLabel->setText(text(TextInfo));

    m_pEnableList = new ParamTracking::ComboBox(this);
    m_pServerEdit = new ParamTracking::LineEdit(this, FR::ServerWidth - 1);
    m_pPortEdit = new ParamTracking::LineEdit(this, 1000);
    // The edits hold no more than the record keeps, so the check tests what is saved.
    m_pUserEdit = new ParamTracking::LineEdit(this, AccountBytes);
    m_pPasswordEdit = new ParamTracking::LineEdit(this, AccountBytes);
    m_pNumberEdit = new ParamTracking::LineEdit(this, 1000);
    m_pTextEdit = new ParamTracking::LineEdit(this, FR::TextWidth - 1);
    m_pTestButton = new QPushButton(text(TextTest), this);
    m_pTestButton->setFixedSize(120, 23);

    auto* grid = formGrid(10);
    int row = addFormRows(grid, this, { { TextEnable, m_pEnableList }, { TextServer, m_pServerEdit },
        { TextPort, m_pPortEdit }, { TextUser, m_pUserEdit }, { TextPassword, m_pPasswordEdit } });
    // A numeric setting the recorder keeps but the operator is not shown.
    m_pNumberLabel = fixedLabel(text(TextNumber), this, 120);
    m_pNumberEdit->setFixedSize(150, 23);
    m_pNumberUnit = fixedLabel(text(TextNumberUnit), this, 20);
    auto* numberRow = new QHBoxLayout;
    numberRow->setContentsMargins(0, 0, 0, 0);
    numberRow->setSpacing(10);
    numberRow->addWidget(m_pNumberEdit);
    numberRow->addWidget(m_pNumberUnit);
    numberRow->addStretch();
    grid->addWidget(m_pNumberLabel, row, 0);
    grid->addLayout(numberRow, row, 1);
    m_pNumberLabel->hide();
    m_pNumberEdit->hide();
    m_pNumberUnit->hide();
    ++row;
    m_pTextEdit->setFixedSize(180, 23);
    grid->addWidget(fixedLabel(text(TextRemoteText), this, 120), row, 0);
    grid->addWidget(m_pTextEdit, row, 1);
    auto* testRow = indentedRow(20);
    testRow->addWidget(m_pTestButton);
    testRow->addStretch();
    grid->addLayout(testRow, row, 2);

    auto* gridRow = indentedRow(40);
    gridRow->addLayout(grid);
    gridRow->addStretch();
    auto* page = pageColumn(this, m_pInfoLabel, 30);
    page->addLayout(gridRow);
    page->addStretch();

    connect(m_pEnableList, &QComboBox::currentIndexChanged, this, &FTPPage::OnCurrentIndexChanged);
}

FTPPage::~FTPPage()
{
    // The record holds the FTP account's password: it does not outlive the page.
    m_record.fill('\0');
}

void FTPPage::install()
{
    installInFront<FTPPage>(FTP);
}

void FTPPage::initPage()
{
    fillOffOn(m_pEnableList);
    m_pServerEdit->setMaxLength(ServerCharacters);
    m_pPortEdit->setValidator(new QIntValidator(0, 65535, m_pPortEdit));
    m_pPortEdit->setText(QStringLiteral("21"));
    m_pUserEdit->setMaxLength(AccountBytes);
    m_pPasswordEdit->setMaxLength(AccountBytes);
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    m_pNumberEdit->setValidator(new QIntValidator(1, 10, m_pNumberEdit));
    m_pTextEdit->setMaxLength(RemoteTextCharacters);
}

void FTPPage::OnCurrentIndexChanged(int index)
{
    // A value the list does not show (no item) is one the recorder has switched on somehow.
    const bool on = index != 0;
    for (QWidget* field : { static_cast<QWidget*>(m_pServerEdit), static_cast<QWidget*>(m_pPortEdit),
             static_cast<QWidget*>(m_pUserEdit), static_cast<QWidget*>(m_pPasswordEdit),
             static_cast<QWidget*>(m_pNumberEdit), static_cast<QWidget*>(m_pTextEdit),
             static_cast<QWidget*>(m_pTestButton) })
        field->setEnabled(on);
}

int FTPPage::loadParams()
{
    if (m_ftpTest.awaited())
        return 1;
    if (const int result = queryRecord(this, FR::ParamId, m_record))
        return result;
    selectQuietly(m_pEnableList, RecordFields::u8(m_record, FR::OffsetEnable));
    ServedText::showText(m_pServerEdit, m_record, FR::OffsetServer, FR::ServerWidth);
    m_pPortEdit->setText(QString::number(RecordFields::u32(m_record, FR::OffsetPort)));
    ServedText::showText(m_pUserEdit, m_record, FR::OffsetUser, FR::AccountWidth);
    ServedText::showText(m_pPasswordEdit, m_record, FR::OffsetPassword, FR::AccountWidth);
    m_pNumberEdit->setText(QString::number(RecordFields::u32(m_record, FR::OffsetNumber)));
    ServedText::showText(m_pTextEdit, m_record, FR::OffsetText, FR::TextWidth);
    // The fields follow the recorder's switch on every load, also when the list already stood
    // where the recorder has it.
    OnCurrentIndexChanged(m_pEnableList->currentIndex());
    setEnabled(true);
    m_ftpTest.reattach();
    paramTrackingState().tracking = 1;
    return 0;
}

int FTPPage::saveParams()
{
    // Rebuilt whole: what the form does not show goes back as zero, but a switch value the
    // list cannot show goes back as it came.
    const quint8 enable = quint8(chosenOr(m_pEnableList, RecordFields::u8(m_record, FR::OffsetEnable)));
    const QByteArray served = m_record;
    // A text the operator did not edit goes back byte for byte, however the recorder wrote it.
    const auto saveText = [&](const QLineEdit* edit, int offset, int width) {
        if (ServedText::untouched(edit))
            m_record.replace(offset, width, served.mid(offset, width));
        else
            RecordFields::setText(m_record, offset, width, edit->text());
    };
    m_record.fill('\0');
    RecordFields::setU32(m_record, 0, FR::Size);
    RecordFields::setU32(m_record, FR::OffsetPort, m_pPortEdit->text().toUInt());
    RecordFields::setU8(m_record, FR::OffsetEnable, enable);
    RecordFields::setU32(m_record, FR::OffsetNumber, m_pNumberEdit->text().toUInt());
    saveText(m_pServerEdit, FR::OffsetServer, FR::ServerWidth);
    saveText(m_pUserEdit, FR::OffsetUser, FR::AccountWidth);
    saveText(m_pPasswordEdit, FR::OffsetPassword, FR::AccountWidth);
    saveText(m_pTextEdit, FR::OffsetText, FR::TextWidth);
    if (!m_handle || !m_pContext)
        return 1;
    return ParamRequests::set(m_handle, FR::ParamId, m_record.constData(), nullptr, 0);
}

int FTPPage::startFtpTest()
{
    const QString server = m_pServerEdit->text();
    const QString user = m_pUserEdit->text();
    const QString password = m_pPasswordEdit->text();
    if (server.isEmpty() || user.isEmpty() || password.isEmpty())
        return 1;
    // The check carries shorter texts than the record: an account it cannot carry whole is
    // not checked at all, rather than checked as some other account.
    for (ParamTracking::LineEdit* edit : { m_pServerEdit, m_pUserEdit, m_pPasswordEdit }) {
        if (!FR::fitsTestBody(edit->text()))
            return refuseAt(edit, TextAccountTooLong);
    }
    const QByteArray body = FR::testBody(server, qint32(m_pPortEdit->text().toInt()), user, password);
    return m_ftpTest.start(body);
}

void FTPPage::stopFtpTest()
{
    m_ftpTest.stop();
}

RemoteTestState* FTPPage::remoteTestState(int testType)
{
    return testType == RemoteTestFtp ? &m_ftpTest.state() : nullptr;
}

int FTPPage::startRemoteTest(int testType)
{
    return testType == RemoteTestFtp ? startFtpTest() : 1;
}

void FTPPage::stopRemoteTest(int testType)
{
    if (testType == RemoteTestFtp)
        stopFtpTest();
}

QAbstractButton* FTPPage::remoteTestButton(int testType)
{
    return testType == RemoteTestFtp ? m_pTestButton : nullptr;
}

void FTPPage::customEvent(QEvent* event)
{
    // The outcome is filed whatever test type the event names.
    if (m_ftpTest.takeResult(event, false))
        return;
    ParamDlg::customEvent(event);
}
