/*
 * Shows a log file chosen through a path box as lower-case plain text. The constructor builds the
 * form and points the chooser at the configured log folder; from then on each change of the box's
 * current index runs DisplayFile(), which reads the file named by the box's text and replaces the
 * editor's content.
 */
#include "localplayback/widget_menu_openlog.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "localplayback/kvgbktext.h"
#include "widgets/kvfilecombobox.h"
#include "widgets/model_msghelper.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>

namespace {

// Text numbers, resolved through KVLanguage::text() when the text is needed.
constexpr int TextLogFile = 1057;
constexpr int TextChooseLog = 1058;
constexpr int TextLogUnreadable = 9101;

} // namespace

Widget_Menu_OpenLog::Widget_Menu_OpenLog(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Menu_OpenLog"));
    resize(788, 560);
    setMaximumSize(890, 560);

    auto* gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    auto* horizontalLayout2 = new QHBoxLayout;
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pLabel = new QLabel(KVLanguage::text(TextLogFile), this);
    m_pLabel->setObjectName(QStringLiteral("label"));
    QFont font = m_pLabel->font();
    font.setFamily(QStringLiteral("Arial Unicode MS"));
    m_pLabel->setFont(font);
    horizontalLayout->addWidget(m_pLabel);
    horizontalLayout->addStretch(1);
    m_pComboBox = new KvFileComboBox(this);
    m_pComboBox->setObjectName(QStringLiteral("comboBox"));
    m_pComboBox->setFixedSize(270, 25);
    horizontalLayout->addWidget(m_pComboBox);
    horizontalLayout2->addLayout(horizontalLayout);
    gridLayout->addLayout(horizontalLayout2, 0, 0);
    m_pTextEdit = new QTextEdit(this);
    m_pTextEdit->setObjectName(QStringLiteral("textEdit"));
    m_pTextEdit->setFixedSize(770, 510);
    // Log lines are shown as they are written, never as markup.
    m_pTextEdit->setAcceptRichText(false);
    gridLayout->addWidget(m_pTextEdit, 1, 0);

    m_pComboBox->setFileMode(QFileDialog::ExistingFile);
    m_pComboBox->setTitle(KVLanguage::text(TextChooseLog));
    if (const KVAppSettings* settings = Model_ServiceLocator::appSettings())
        m_pComboBox->setDefaultDirectory(settings->logPath.stringValue());

    // Connected last, so that index changes during the set-up above cannot start a read.
    connect(m_pComboBox, &QComboBox::currentIndexChanged, this, &Widget_Menu_OpenLog::DisplayFile);
}

// Works from the box's current text, not from an index. When the file cannot be opened, the text
// shown before stays in the editor.
void Widget_Menu_OpenLog::DisplayFile()
{
    // Read only: a log the user may not write is still shown.
    QFile file(m_pComboBox->currentText());
    if (!file.open(QIODevice::ReadOnly)) {
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(KVLanguage::text(TextLogUnreadable));
        return;
    }
    // The whole file is read into memory at once, then decoded before it is lower-cased, since the
    // bytes of a GBK character must not be changed one by one.
    m_pTextEdit->setPlainText(KvGbkText::decode(file.readAll()).toLower());
}
